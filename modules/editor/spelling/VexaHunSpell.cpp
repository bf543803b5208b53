/*
 * Answers whether words are spelled correctly by asking Hunspell dictionaries first, then the
 * ignore list and the user dictionary. GetSpell hands out one TSpell, which creates its
 * TDictionaries and user word list on first use; the dictionary files are opened later still, when
 * the list is activated. Every path to a Hunspell handle or a word list runs under SpellLock, and
 * the methods ending in NoLock rely on their caller holding it. Changes to the lists are counted
 * and posted to the main window, and destroying the TSpell stores the switched-off dictionaries
 * and saves the user dictionary.
 */
#include "modules/editor/spelling/VexaHunSpell.h"

#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/CharSets.h"
#include "core/utils/ShellServices.h"

#include <hunspell/hunspell.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>

const char* const SystemDictionaryFolder = "/usr/share/hunspell/";

namespace {

// The six entry points of the library.
struct THunspellEntryPoints {
    Hunhandle* (*Create)(const char*, const char*) = nullptr;
    void (*Destroy)(Hunhandle*) = nullptr;
    int (*Spell)(Hunhandle*, const char*) = nullptr;
    int (*Suggest)(Hunhandle*, char***, const char*) = nullptr;
    void (*FreeList)(Hunhandle*, char***, int) = nullptr;
    char* (*GetDicEncoding)(Hunhandle*) = nullptr;
};

// Filled by HunspellBindingLoaded, which must succeed before a handle is created.
THunspellEntryPoints HunspellEntries;
bool HunspellBound = false;
std::atomic<bool> HunspellMissing{false};

// Largest user dictionary read; the rest of a bigger file is not words.
constexpr qint64 CustomDictMaxBytes = 10 * 1024 * 1024;

std::unique_ptr<TSpell>& SpellInstance() {
    static std::unique_ptr<TSpell> Instance;
    return Instance;
}
std::once_flag SpellOnce;
// Set once SpellOnce has run: live spelling asks for the checker on every
// word, and call_once costs a hundred instructions even when it is done.
std::atomic<bool> SpellMade{false};

std::atomic<quint64> SpellChanges{0};

void PostSpellChanged() { NotifySpellChanged(); }

// A directory that happens to carry the name does not count.
bool SpellFileReadable(const QString& Path) {
    QFileInfo I(Path);
    return I.isFile() && I.isReadable();
}

} // namespace

// The event is queued, not handled here, so its handler does not run inside the list change that
// still holds SpellLock. Qt takes ownership of the event. The count rises even when there is no
// main window.
void NotifySpellChanged() {
    ++SpellChanges;
    QObject* Form = MainForm();
    if (Form) QCoreApplication::postEvent(Form, new QEvent(SpellChangedEvent));
}

quint64 SpellChangeCount() { return SpellChanges.load(); }

// Created on first use, which C++ makes thread-safe. It has to be recursive because locked methods
// call each other, as TSpell::Spell does with Dictionaries.
std::recursive_mutex& SpellLock() {
    static std::recursive_mutex Lock;
    return Lock;
}

void SetHunspellMissingForTesting(bool Missing) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    HunspellMissing = Missing;
    // Makes the next HunspellBindingLoaded call decide afresh instead of returning its remembered
    // success.
    HunspellBound = false;
}

bool HunspellBindingLoaded() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (HunspellBound) return true;
    if (HunspellMissing) {
        HunspellEntries = THunspellEntryPoints();
        return false;
    }
    // The library is linked; the table keeps the binding's all-or-nothing rule.
    HunspellEntries.Create = &Hunspell_create;
    HunspellEntries.Destroy = &Hunspell_destroy;
    HunspellEntries.Spell = &Hunspell_spell;
    HunspellEntries.Suggest = &Hunspell_suggest;
    HunspellEntries.FreeList = &Hunspell_free_list;
    HunspellEntries.GetDicEncoding = &Hunspell_get_dic_encoding;
    HunspellBound = HunspellEntries.Create && HunspellEntries.Destroy && HunspellEntries.Spell &&
                    HunspellEntries.Suggest && HunspellEntries.FreeList && HunspellEntries.GetDicEncoding;
    return HunspellBound;
}

// --- TDictionary ---------------------------------------------------------------

TDictionary::TDictionary(TDictionaries* List, const QString& Folder) : FList(List), FDictDir(Folder) {
    // A dictionary made without a folder takes its list's folder.
    if (FDictDir.isEmpty() && FList) FDictDir = FList->FDictDir;
}

TDictionary::~TDictionary() { UnLoad(); }

bool TDictionary::Load(const QString& Language) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // An already loaded dictionary is reused unless another language is named; then the old handle
    // is destroyed first.
    if (FSpell) {
        if (!Language.isEmpty() && Language != FLanguage) UnLoad();
        else return true;
    }
    // The name is stored before anything can fail, so a later Load without an argument tries the
    // same language again.
    if (!Language.isEmpty()) FLanguage = Language;
    FEncoding.clear();
    FCharSet.clear();
    FIconv.clear();
    if (FLanguage.isEmpty()) return true;
    if (!HunspellBindingLoaded()) return false;
    // Plain concatenation: FDictDir has to end in "/".
    const QString Aff = FDictDir + FLanguage + QLatin1String(".aff");
    const QString Dic = FDictDir + FLanguage + QLatin1String(".dic");
    // Hunspell makes a handle even for missing files: only a readable pair counts.
    if (!SpellFileReadable(Aff) || !SpellFileReadable(Dic)) return false;
    Hunhandle* H = HunspellEntries.Create(QFile::encodeName(Aff).constData(), QFile::encodeName(Dic).constData());
    if (!H) return false;
    FSpell = H;
    const char* Enc = HunspellEntries.GetDicEncoding(H);
    FEncoding = Enc ? QString::fromLatin1(Enc) : QString();
    FCharSet = FEncoding;
    // Hunspell's name for a Windows code page is rewritten for the character-set table:
    // "microsoft-cp1251" loses its first 12 characters and becomes "Windows-1251".
    const int At = FCharSet.indexOf(QLatin1String("microsoft-cp"));
    if (At >= 0) FCharSet.replace(At, 12, QLatin1String("Windows-"));
    FIconv = KnownCharSetIconvName(FCharSet);
    // An encoding the table does not know is treated as UTF-8 too.
    FUtf8 = FIconv.isEmpty() || FIconv == "UTF-8";
    return true;
}

// Keeps FLanguage and FSwitchedOff, so the dictionary can be loaded again and its stored on/off
// state is unaffected.
void TDictionary::UnLoad() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (!FSpell) return;
    if (HunspellEntries.Destroy) HunspellEntries.Destroy(FSpell);
    FSpell = nullptr;
}

void TDictionary::SetActive(bool Value) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // Set even if Load then fails, so the flag records the choice and Active() records the result.
    FSwitchedOff = !Value;
    if (Value) Load();
    else UnLoad();
}

// False means the word has a character the dictionary's encoding lacks. Bytes then contains "?" in
// its place and must not be looked up.
bool TDictionary::Encode(const QString& Word, QByteArray& Bytes) const {
    if (FUtf8) {
        Bytes = Word.toUtf8();
        return true;
    }
    bool Replaced = false;
    Bytes = EncodeIconvCharSet(FIconv, Word, '?', Replaced);
    return !Replaced;
}

bool TDictionary::Spell(const QString& Word) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return SpellNoLock(Word);
}

bool TDictionary::SpellNoLock(const QString& Word) {
    // False here can also mean "not loaded", so TDictionaries skips unloaded dictionaries before
    // asking.
    if (!FSpell) return false;
    QByteArray Bytes;
    if (!Encode(Word, Bytes)) return false;
    return HunspellEntries.Spell(FSpell, Bytes.constData()) != 0;
}

void TDictionary::Suggest(const QString& Word, QStringList& Suggestions) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (!FSpell) return;
    // Words with characters outside the Basic Multilingual Plane, which QString stores as
    // surrogate pairs, get no suggestions.
    for (QChar C : Word)
        if (C.isSurrogate()) return;
    QByteArray Bytes;
    if (!Encode(Word, Bytes)) return;
    char** List = nullptr;
    const int N = HunspellEntries.Suggest(FSpell, &List, Bytes.constData());
    for (int i = 0; i < N; ++i) {
        const QString S = DecodeIconvCharSet(FIconv, QByteArray(List[i]));
        if (!Suggestions.contains(S, Qt::CaseInsensitive)) Suggestions << S;
    }
    // The library allocated the list, so the library has to free it; the decoded strings are
    // separate copies.
    if (List) HunspellEntries.FreeList(FSpell, &List, N);
}

// --- TDictionaries -------------------------------------------------------------

TDictionaries::TDictionaries(const QString& DictDir, const QString& SystemDir)
    : FDictDir(DictDir), FSystemDir(SystemDir) {
    if (!FDictDir.isEmpty() && !FDictDir.endsWith(u'/')) FDictDir += u'/';
    if (!FSystemDir.isEmpty() && !FSystemDir.endsWith(u'/')) FSystemDir += u'/';
}

// Goes through SetActive so that an active list stores its switched-off names before the
// dictionaries are freed. On an inactive list it does nothing.
TDictionaries::~TDictionaries() { SetActive(false); }

void TDictionaries::Load() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // Frees the old dictionaries, so pointers from Get or Add are invalid after this.
    FItems.clear();
    const auto AddFolder = [this](const QString& Folder) {
        if (Folder.isEmpty()) return;
        const QStringList Files = QDir(Folder).entryList({QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
        for (const QString& F : Files) {
            // Drops ".dic": "en_US.dic" gives "en_US".
            const QString Lang = F.left(F.size() - 4);
            // The first folder to offer a language wins. Since FDictDir is read first, its "en_US"
            // hides the one in the system folder.
            if (IndexOfDictionary(Lang) >= 0) continue;
            TDictionary* D = Add(Folder);
            // Only the name is set; the files are opened when the dictionary is activated.
            D->FLanguage = Lang;
        }
    };
    AddFolder(FDictDir);
    // Comparing cleaned paths avoids scanning one folder twice when the two are spelled
    // differently.
    if (QDir::cleanPath(FSystemDir) != QDir::cleanPath(FDictDir)) AddFolder(FSystemDir);
}

TDictionary* TDictionaries::Get(int Index) const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)].get() : nullptr;
}

TDictionary* TDictionaries::Add(const QString& Folder) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    FItems.push_back(std::make_unique<TDictionary>(this, Folder.isEmpty() ? FDictDir : Folder));
    // The pointer stays good while the list grows, because the vector moves only the unique_ptrs
    // and not the dictionaries.
    return FItems.back().get();
}

void TDictionaries::Delete(int Index) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (Index < 0 || Index >= int(FItems.size())) return;
    FItems.erase(FItems.begin() + Index);
}

int TDictionaries::Count() const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return int(FItems.size());
}

int TDictionaries::IndexOfDictionary(const QString& Language) const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // Folds only A to Z, so "EN_us" matches "en_US" but other letters must match exactly.
    const auto AsciiLower = [](const QString& S) {
        QString R = S;
        for (QChar& C : R)
            if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(C.unicode() + 32);
        return R;
    };
    const QString Key = AsciiLower(Language);
    for (int i = int(FItems.size()) - 1; i >= 0; --i)
        if (AsciiLower(FItems[size_t(i)]->FLanguage) == Key) return i;
    return -1;
}

QString TDictionaries::GetNotActiveDictStr() const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    QStringList Off;
    for (const auto& D : FItems)
        if (D->FSwitchedOff) Off << D->FLanguage;
    return EncodeCommaText(Off);
}

// Activation reads the switched-off names from the settings and loads the rest; deactivation
// writes those names back and releases the handles. A call that does not change the state does
// neither.
void TDictionaries::SetActive(bool Value) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (Value == FActive) return;
    FActive = Value;
    if (Value) {
        const QStringList Off = DecodeCommaText(Settings::Options::SpellNotActiveDict.Get());
        for (const auto& D : FItems) D->SetActive(!Off.contains(D->FLanguage, Qt::CaseInsensitive));
    } else {
        Settings::Options::SpellNotActiveDict.Set(GetNotActiveDictStr());
        // UnLoad and not SetActive(false), which would mark every dictionary as switched off by
        // choice.
        for (const auto& D : FItems) D->UnLoad();
    }
}

bool TDictionaries::AnyLoaded() const {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    for (const auto& D : FItems)
        if (D->Active()) return true;
    return false;
}

bool TDictionaries::Spell(const QString& Word) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    return SpellNoLock(Word);
}

// One loaded dictionary that knows the word is enough. The first call activates the list, so it is
// the one that pays for loading the files.
bool TDictionaries::SpellNoLock(const QString& Word) {
    if (!FActive) SetActive(true);
    bool Any = false;
    for (const auto& D : FItems) {
        if (!D->FSpell) continue;
        Any = true;
        if (D->SpellNoLock(Word)) return true;
    }
    return !Any;
}

void TDictionaries::Suggest(const QString& Word, QStringList& Suggestions) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    SetActive(true);
    // Cleared once here because each dictionary appends to the list; suggestions therefore come in
    // dictionary order, without duplicates.
    Suggestions.clear();
    for (const auto& D : FItems) D->Suggest(Word, Suggestions);
}

// --- TSpell --------------------------------------------------------------------

namespace {
// The form rule; Yo tells whether the word holds a Cyrillic Ё or ё.
bool SpellFormPasses(const QString& Word, bool& Yo) {
    // Yo is complete only when the result is false, since the loop may stop early on a passing
    // character.
    Yo = false;
    if (Word.size() < 2) return true;
    for (QChar C : Word) {
        const ushort U = C.unicode();
        if (U < 0x7F) {
            // The gap between 0x26 and 0x28 is the apostrophe. So "don't" still needs a
            // dictionary, while "x86" and "well-known" pass because of the digit and the hyphen.
            if ((U >= 0x21 && U <= 0x26) || (U >= 0x28 && U <= 0x40) || (U >= 0x5B && U <= 0x60) || U >= 0x7B)
                return true;
        } else if (U == 0x0401 || U == 0x0451) {
            Yo = true;
        }
    }
    return false;
}
} // namespace

bool SpellWordPassesByForm(const QString& Word) {
    bool Yo = false;
    return SpellFormPasses(Word, Yo);
}

TSpell::TSpell(const QString& DictDir, const QString& SystemDir) : FDictDir(DictDir), FSystemDir(SystemDir) {
    if (!FDictDir.isEmpty() && !FDictDir.endsWith(u'/')) FDictDir += u'/';
    FCustomDictName = FDictDir + QLatin1String("userdic.dat");
    // The correction lists get no such handler, so adding a correction posts nothing.
    FIgnore.OnChange = [] { PostSpellChanged(); };
}

TSpell::~TSpell() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (FDictionaries) {
        // Must come before the reset, while the dictionaries can still say which of them are
        // switched off.
        FDictionaries->SetActive(false);
        FDictionaries.reset();
    }
    SaveCustomDict();
}

bool TSpell::Spell(const QString& Word) {
    bool Yo = false;
    // Needs no shared data, so such words return without waiting for the lock.
    if (SpellFormPasses(Word, Yo)) return true;
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // A word passes by a dictionary, the ignore list or the user's
    // dictionary; most words of a text are in a dictionary, so it is asked
    // first and the lists only for the words it does not know.
    if (!FDictionaries) Dictionaries();
    if (!Yo) {
        if (FDictionaries->SpellNoLock(Word)) return true;
    } else {
        // Words with Ё are looked up with Е instead: "ёлка" is asked as "елка". Only this copy
        // changes; the lists below are searched for the spelling as typed.
        QString W = Word;
        W.replace(QChar(0x0401), QChar(0x0415));
        W.replace(QChar(0x0451), QChar(0x0435));
        if (FDictionaries->SpellNoLock(W)) return true;
    }
    // Folded once for both lists, whose FFolded entries were folded the same way.
    const QString Folded = Word.toCaseFolded();
    if (FIgnore.ContainsFoldedNoLock(Folded)) return true;
    if (!FCustomDict) CustomDict();
    return FCustomDict->ContainsFoldedNoLock(Folded);
}

// Word is changed only when a correction is found; matching ignores case, and the correction is
// inserted exactly as stored.
bool TSpell::Replace(QString& Word) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    const int I = FReplaceFrom.IndexOf(Word);
    if (I < 0) return false;
    Word = FReplaceTo[I];
    return true;
}

void TSpell::AddCorrection(const QString& Word, const QString& Correction) {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // The two lists are pairs by index. Both must stay unsorted, because a sorted list would
    // reorder words and drop duplicates, breaking the pairing.
    FReplaceFrom.Add(Word);
    FReplaceTo.Add(Correction);
}

// Load only lists the dictionaries found; SetActive opens them. The reference is valid until this
// TSpell is destroyed.
TDictionaries& TSpell::Dictionaries() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (!FDictionaries) {
        FDictionaries = std::make_unique<TDictionaries>(FDictDir, FSystemDir);
        FDictionaries->Load();
    }
    return *FDictionaries;
}

TSpellWordList& TSpell::CustomDict() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    if (!FCustomDict) {
        FCustomDict = std::make_unique<TSpellWordList>(true);
        ReadCustomDict();
        // Attached only now, so reading the file posts nothing.
        FCustomDict->OnChange = [this] {
            FCustomDictChanged = true;
            PostSpellChanged();
        };
    }
    return *FCustomDict;
}

// Needs FCustomDict to exist already. The detected encoding is remembered so that SaveCustomDict
// can write the file back in it.
void TSpell::ReadCustomDict() {
    QFile F(FCustomDictName);
    if (!F.exists()) return;
    if (!F.open(QIODevice::ReadOnly)) {
        qWarning("Spelling: the user dictionary %s cannot be read", qPrintable(FCustomDictName));
        return;
    }
    const QByteArray Data = F.read(CustomDictMaxBytes);
    QString Text;
    // Byte order marks are checked first because they settle the encoding; the bytes of the mark
    // are cut off before decoding.
    if (Data.startsWith("\xEF\xBB\xBF")) {
        FCustomDictEncoding = cdeUtf8Bom;
        Text = QString::fromUtf8(Data.mid(3));
    } else if (Data.startsWith("\xFF\xFE")) {
        FCustomDictEncoding = cdeUtf16LE;
        QStringDecoder D(QStringConverter::Utf16LE);
        Text = D(Data.mid(2));
    } else if (Data.startsWith("\xFE\xFF")) {
        FCustomDictEncoding = cdeUtf16BE;
        QStringDecoder D(QStringConverter::Utf16BE);
        Text = D(Data.mid(2));
    } else {
        QStringDecoder D(QStringConverter::Utf8);
        Text = D(Data);
        FCustomDictEncoding = cdeUtf8;
        // Plain ASCII is valid UTF-8 and never gets here; a lone byte 0xE9, "é" in Windows-1252,
        // does.
        if (D.hasError()) {
            // Not UTF-8: the Western code page older files were written in.
            FCustomDictEncoding = cdeWindows1252;
            Text = DecodeIconvCharSet(KnownCharSetIconvName(QStringLiteral("Windows-1252")), Data);
        }
    }
    QStringList Words;
    for (QString Line : Text.split(u'\n')) {
        if (Line.endsWith(u'\r')) Line.chop(1);
        Line.remove(QChar(0));
        // Trimming is only for the blank test; the word keeps its spaces.
        if (!Line.trimmed().isEmpty()) Words << Line;
    }
    FCustomDict->Assign(Words);
}

bool TSpell::SaveCustomDict() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // An unchanged or never opened user dictionary counts as success, and the file is not touched.
    if (!FCustomDictChanged || !FCustomDict) return true;
    if (FCustomDict->Count() == 0) {
        if (QFile::exists(FCustomDictName) && !QFile::remove(FCustomDictName)) {
            qWarning("Spelling: the user dictionary %s cannot be deleted", qPrintable(FCustomDictName));
            return false;
        }
        FCustomDictChanged = false;
        return true;
    }
    const QString Text = FCustomDict->ToStringList().join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    QByteArray Data;
    switch (FCustomDictEncoding) {
    case cdeUtf8Bom: Data = "\xEF\xBB\xBF" + Text.toUtf8(); break;
    case cdeUtf16LE: {
        QStringEncoder E(QStringConverter::Utf16LE);
        // The encoder writes no byte order mark by default, so it is put in front by hand.
        Data = QByteArray("\xFF\xFE") + QByteArray(E(Text));
        break;
    }
    case cdeUtf16BE: {
        QStringEncoder E(QStringConverter::Utf16BE);
        Data = QByteArray("\xFE\xFF") + QByteArray(E(Text));
        break;
    }
    case cdeWindows1252: {
        // Replaced reports a character the code page lacks, such as any letter of "Привет". The
        // UTF-8 written then has no mark, and ReadCustomDict recognises it by decoding without
        // errors.
        bool Replaced = false;
        Data = EncodeCharSet(QStringLiteral("Windows-1252"), Text, '?', Replaced);
        // A word the old code page cannot hold: the whole file goes to UTF-8.
        if (Replaced) Data = Text.toUtf8();
        break;
    }
    case cdeUtf8: Data = Text.toUtf8(); break;
    }
    QDir().mkpath(QFileInfo(FCustomDictName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
    // leaves the previous dictionary in place.
    QSaveFile F(FCustomDictName);
    if (!F.open(QIODevice::WriteOnly) || F.write(Data) != Data.size() || !F.commit()) {
        qWarning("Spelling: the user dictionary %s cannot be written", qPrintable(FCustomDictName));
        return false;
    }
    // Cleared only after success, so after a failure the next call tries again.
    FCustomDictChanged = false;
    return true;
}

// --- The program's spell checker ---------------------------------------------------

QString SpellDictionaryFolder() {
    // Both base folders have to end in "/", since "Dict/" is simply appended.
    const QString Dir = (PortableMode ? ProgramDir : DataDir) + QLatin1String("Dict/");
    if (!PortableMode) QDir().mkpath(Dir);
    return Dir;
}

TSpell& GetSpell() {
    // The acquire pairs with the release below: a thread that reads true also sees the finished
    // instance and can skip call_once.
    if (!SpellMade.load(std::memory_order_acquire)) {
        std::call_once(SpellOnce, [] {
            if (!SpellInstance()) SpellInstance() = std::make_unique<TSpell>(SpellDictionaryFolder());
        });
        SpellMade.store(true, std::memory_order_release);
    }
    return *SpellInstance();
}

// The TSpell destructor runs here, under the lock, and takes it again. GetSpell does not create
// another instance afterwards, so nothing may use the checker from then on.
void FreeSpell() {
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    SpellInstance().reset();
}

void SetSpellForTesting(std::unique_ptr<TSpell> Spell) {
    // Uses up the once flag with an empty step, so GetSpell will not create the default checker.
    std::call_once(SpellOnce, [] {});
    SpellMade.store(true, std::memory_order_release);
    std::lock_guard<std::recursive_mutex> L(SpellLock());
    // Destroys the previous checker, if any, which runs its saving steps.
    SpellInstance() = std::move(Spell);
}
