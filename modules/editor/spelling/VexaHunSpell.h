#pragma once
// The program's one spell checker over Hunspell dictionaries (".aff" and
// ".dic" pairs): whether a word is correct, suggestions, the user's own
// dictionary ("userdic.dat", kept across runs) and the run's ignore-all and
// change-all lists. It serves the user-interface thread and the rich-text
// engine's spelling thread at once: one lock (SpellLock) guards the
// dictionaries, their handles and the word lists.

#include "modules/editor/spelling/SpellWordList.h"

#include <QEvent>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class TDictionaries;
struct Hunhandle;

// Posted to the main window whenever the ignore list or the user
// dictionary changes; the main window tells the open editors, which
// restart their live spelling.
constexpr int SpellChangedMessage = 1228;
constexpr QEvent::Type SpellChangedEvent = QEvent::Type(SpellChangedMessage);

// Posts the change message to the main window (and counts it); the spell
// checker's lists do so themselves, the options dialog after it switched
// dictionaries.
void NotifySpellChanged();
// How often the change message was posted in this run.
quint64 SpellChangeCount();

// The folder into which the system's dictionary packages install.
extern const char* const SystemDictionaryFolder;

// The lock of the spell checker (recursive: the lists lock it themselves).
std::recursive_mutex& SpellLock();

// The Hunspell binding: true once the library's six entry points are there.
// Tests may make the library count as missing.
bool HunspellBindingLoaded();
void SetHunspellMissingForTesting(bool Missing);

// One Hunspell dictionary, named after its ".dic" file.
class TDictionary {
public:
    TDictionary(TDictionaries* List, const QString& Folder);
    ~TDictionary();
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;

    // Loads the dictionary (Language, when given, replaces the name); true
    // when loaded. An empty name loads nothing and answers true.
    bool Load(const QString& Language = QString());
    void UnLoad();
    bool Active() const { return FSpell != nullptr; }
    void SetActive(bool Value);
    bool Spell(const QString& Word);
    // Adds the suggestions that Suggestions does not hold yet (case-insensitively).
    void Suggest(const QString& Word, QStringList& Suggestions);

    const QString& Language() const { return FLanguage; }
    const QString& Encoding() const { return FEncoding; }
    const QString& Folder() const { return FDictDir; }

    TDictionaries* FList;
    Hunhandle* FSpell = nullptr;
    QString FLanguage;
    QString FEncoding;
    // Switched off by the user or the off-list; a dictionary that merely
    // failed to load is not, so it is not stored as switched off.
    bool FSwitchedOff = false;

private:
    friend class TDictionaries;
    bool SpellNoLock(const QString& Word);
    bool Encode(const QString& Word, QByteArray& Bytes) const;
    QString FDictDir;   // this dictionary's own folder, with "/"
    QString FCharSet;   // FEncoding as the character-set table names it
    QByteArray FIconv;  // its converter's name (table rows and dictionary encodings)
    bool FUtf8 = true;  // words go over as UTF-8 (no table lookup per word)
};

// The dictionaries of the program's folder, then those of the system folder
// for languages the first lacks. Owns its dictionaries.
class TDictionaries {
public:
    TDictionaries(const QString& DictDir, const QString& SystemDir);
    ~TDictionaries();

    void Load();
    TDictionary* Get(int Index) const;
    TDictionary* Add(const QString& Folder = QString());
    // Unloads and frees the dictionary at Index (nothing outside the list).
    void Delete(int Index);
    int Count() const;
    int IndexOfDictionary(const QString& Language) const;
    QString GetNotActiveDictStr() const;
    void SetActive(bool Value);
    bool Active() const { return FActive; }
    // With no dictionary loaded every word counts as correct: without
    // dictionaries spell checking is off.
    bool Spell(const QString& Word);
    void Suggest(const QString& Word, QStringList& Suggestions);
    bool AnyLoaded() const;

    QString FDictDir;
    QString FSystemDir;
    bool FActive = false;

private:
    friend class TSpell;
    // Spell with the lock held already.
    bool SpellNoLock(const QString& Word);
    std::vector<std::unique_ptr<TDictionary>> FItems;
};

class TSpell {
public:
    // DictDir: the program's dictionary folder (user dictionary beside it).
    explicit TSpell(const QString& DictDir, const QString& SystemDir = QString::fromLatin1(SystemDictionaryFolder));
    // The end-of-program step: dictionaries released, the user dictionary
    // written (or its file deleted when emptied) when it changed.
    ~TSpell();
    TSpell(const TSpell&) = delete;
    TSpell& operator=(const TSpell&) = delete;

    bool Spell(const QString& Word);
    bool Replace(QString& Word);
    void AddCorrection(const QString& Word, const QString& Correction);
    TDictionaries& Dictionaries();
    TSpellWordList& CustomDict();
    // Writes the user dictionary when it changed; true when nothing failed.
    bool SaveCustomDict();

    QString FDictDir;
    QString FSystemDir;
    std::unique_ptr<TDictionaries> FDictionaries;
    QString FCustomDictName;
    std::unique_ptr<TSpellWordList> FCustomDict;
    bool FCustomDictChanged = false;
    TSpellWordList FReplaceFrom{false};
    TSpellWordList FReplaceTo{false};
    TSpellWordList FIgnore;

private:
    void ReadCustomDict();
    enum TCustomDictEncoding { cdeUtf8, cdeUtf8Bom, cdeUtf16LE, cdeUtf16BE, cdeWindows1252 };
    TCustomDictEncoding FCustomDictEncoding = cdeUtf8;
};

// The program's spell checker, created once on first use.
TSpell& GetSpell();
// Program end: frees the spell checker (its end-of-program step).
void FreeSpell();
// Tests: the spell checker GetSpell answers from now on.
void SetSpellForTesting(std::unique_ptr<TSpell> Spell);
// The program's dictionary folder: "Dict/" in the program folder in
// portable mode, else in the data folder (created when missing).
QString SpellDictionaryFolder();
// Whether a word of TSpell::Spell's rules passes without a dictionary
// (short, or holding a digit or punctuation other than the apostrophe).
bool SpellWordPassesByForm(const QString& Word);
