#pragma once
// The user-interface languages: the language files found beside the program
// (".lng", an INI file in UTF-8 with [Info] and [Texts]), the choice of one
// at start-up and the loading of its texts into the lookup of
// core/utils/LangText.h. The list and the current language are written on
// the user-interface thread only; any thread may look texts up.

#include <QString>
#include <QtGlobal>
#include <vector>

class QLocale;

// One language file.
struct TLanguageInfo {
    QString Name;          // [Info] LanguageName, as the language menu shows it
    qint32 LanguageID = 0; // [Info] LanguageID, a Windows language identifier
    QString FileName;      // full path
    QString TranslatorName;
    QString TranslatorURL;
};

// In the order the files were found; an entry's index is the language index
// of every function here and the Tag of the language menu's items.
extern std::vector<TLanguageInfo> LanguageList;
// Index of the loaded language, -1 until one is loaded.
extern int CurrentLanguage;
// The loaded language's file; before InitLanguages, the saved file name
// (without folder) that it should prefer.
extern QString CurrentLanguageFile;

// Makes the settings loader call InitLanguages with the saved [Options]
// LanguageFile, and the settings writer save the file name in use. Called
// once at start-up, before the settings are loaded.
void InstallLanguages();

// Builds LanguageList from ProgramDir + "Languages/" (else ProgramDir) and
// loads the saved language, else the one of the user's locale, else
// English, else the first file found. Without any language file the process
// ends with exit code 1 after saying so.
void InitLanguages();
// The same with the program folder (ending with "/") and the locale
// identifier given.
void InitLanguages(const QString& ProgramFolder, quint32 LocaleID);

// Calls AddLanguageFile for every "*.lng" file in Folder (case-insensitive),
// in name order.
void ScanLanguageFiles(const QString& Folder);
// The index of the entry of FileName, adding it when it is a language file
// (its [Info] LanguageName is not empty); -1 otherwise.
int AddLanguageFile(const QString& FileName);
// Two hexadecimal digits per byte, most significant first; a trailing odd
// digit is ignored, a character that is no digit counts 0.
int HexToInt(const QString& Text);
// The first entry with this LanguageID, -1 when none.
int FindLanguageByID(int ID);
// Loads the texts of entry Index and makes it the current language. Nothing
// happens for an index out of range or the current one. False when the
// language was not changed (also when its file can no longer be read).
// Open windows are not re-translated here.
bool SetLanguage(int Index);

// The Windows language identifier of a locale (for example 0x0407 for
// German in Germany, 0x0816 for Portuguese in Portugal); 0 when the language
// is not known.
quint32 LocaleToLanguageID(const QLocale& Locale);
// The identifier of the user's locale (QLocale::system()).
quint32 UserDefaultLocaleID();
// The identifier of the user's first display language, else the locale's.
quint32 UserDefaultUILanguageID();

// Forgets the list and the loaded texts (program end and tests).
void ClearLanguages();
