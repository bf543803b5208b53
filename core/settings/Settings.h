#pragma once
// "Vexa.ini": the in-memory settings file, the program-wide variables of its
// keys and the catalogue that ties them together. Load and save run on the
// user-interface thread; other threads read the variables at any time:
// scalars are atomic, texts and lists are copied under one settings lock.

#include "core/utils/IniFile.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

// --- Variables -------------------------------------------------------------

// A scalar key (Boolean, integer, colour, date, time of day, floating point,
// index set as a bit mask).
template <class T> class TScalarSetting {
public:
    constexpr explicit TScalarSetting(T defaultValue) : FValue(defaultValue), FDefault(defaultValue) {}
    T Get() const { return FValue.load(std::memory_order_relaxed); }
    void Set(T value) { FValue.store(value, std::memory_order_relaxed); }
    operator T() const { return Get(); }
    TScalarSetting& operator=(T value) {
        Set(value);
        return *this;
    }
    T Default() const { return FDefault; }
    void SetDefault(T value) { FDefault = value; }
    void Reset() { Set(FDefault); }

private:
    std::atomic<T> FValue;
    T FDefault;
};

using TBoolSetting = TScalarSetting<bool>;
using TIntSetting = TScalarSetting<int>;
using TColorSetting = TScalarSetting<int>;   // Windows BGR layout 0x00BBGGRR
using TDateSetting = TScalarSetting<int>;    // day serial
using TTimeSetting = TScalarSetting<double>; // fraction of a day
using TFloatSetting = TScalarSetting<double>;
using TIndexSetSetting = TScalarSetting<quint32>; // bit i = member i (0-7)

// The one lock under which texts and lists of the settings are read and changed.
std::mutex& SettingsLock();

template <class T> class TLockedSetting {
public:
    explicit TLockedSetting(T defaultValue = T()) : FValue(defaultValue), FDefault(std::move(defaultValue)) {}
    T Get() const;
    void Set(T value);
    operator T() const { return Get(); }
    TLockedSetting& operator=(T value) {
        Set(std::move(value));
        return *this;
    }
    T Default() const;
    void SetDefault(T value);
    void Reset() { Set(Default()); }

private:
    T FValue;
    T FDefault;
};

using TTextSetting = TLockedSetting<QString>;
using TListSetting = TLockedSetting<QStringList>; // comma list, numbered list
using TIntListSetting = TLockedSetting<QList<int>>;

extern template class TLockedSetting<QString>;
extern template class TLockedSetting<QStringList>;
extern template class TLockedSetting<QList<int>>;

// --- Encodings ---------------------------------------------------------------

enum class TSettingEncoding {
    seBoolean,      // "1"/"0"; any integer reads, 0 is false
    seInteger,      // decimal
    seColor,        // integer
    seDate,         // integer day serial
    seTime,         // integer minutes, read as minutes / 1440
    seFloat,        // the program's number format
    seText,         // as is (CR and LF written as blanks)
    seCommaList,    // quoted comma text
    seIndexSet,     // digits 0-7 in increasing order
    seIntList,      // decimal integers joined by ","
    seNumberedList, // keys "1", "2", ... of the row's section
};

// Row flags.
enum : unsigned {
    sfReadOnly = 1,     // read, never written (left as it is in the file)
    sfDeleteAtSave = 2, // read once; the key is removed at the next save
    sfBooleanAsInt = 4, // a Boolean written as the integer 0 or 1 (same form; kept for clarity)
    // A numbered list sharing its section with other keys: written without
    // erasing the section (the save erases that section itself).
    sfSectionShared = 8,
};

// The variable of a row; the alternative must match the row's encoding.
using TSettingVariable = std::variant<TBoolSetting*, TIntSetting*, TScalarSetting<double>*, TIndexSetSetting*,
                                      TTextSetting*, TListSetting*, TIntListSetting*>;

struct TSettingRow;
// A rule run before the row is read (defaults that depend on the run), after
// it was read (clamping, migrations) or before it is written; it may look at
// and change the whole file.
using TSettingRule = std::function<void(const TSettingRow& row, TMemIniFile& ini)>;

// One key of the catalogue. Exactly one variable pointer matches the encoding.
struct TSettingRow {
    QString Section;
    QString Key;
    TSettingEncoding Encoding = TSettingEncoding::seText;
    TSettingVariable Variable;
    unsigned Flags = 0;
    TSettingRule AfterRead;   // optional
    TSettingRule BeforeWrite; // optional
    int MaxItems = 0;         // numbered lists: how many are written (0 = all)
    TSettingRule BeforeRead;  // optional
    // Optional: the row is written only while this answers true.
    std::function<bool()> WriteWhen;
};

// The whole catalogue in load and save order. Each catalogue section adds
// its rows here (a function per section, called in a fixed order).
const std::vector<TSettingRow>& SettingsCatalogue();

// --- Program-wide values -------------------------------------------------------

// The in-memory file between load and finalisation (null outside).
TMemIniFile* SettingsIni();
// The file had no [Files] section when it was loaded.
extern std::atomic<bool> FirstRun;
// Set by a complete load; read by everything that writes settings.
extern std::atomic<bool> StartAllowed;

// Called with the [Options] LanguageFile value right after it is read (the
// language list installs it); the save asks it for the file in use.
void SetLanguageFileHooks(std::function<void(const QString&)> onRead, std::function<QString()> current);
// Run as the last step of a complete load, for what is set up from the
// values read (the date and time formats).
void SetAfterLoadHook(std::function<void()> hook);

// --- Load and save -------------------------------------------------------------

// Reads IniFileName (taking over the older per-user file first), clears a
// pending update (a downloaded installer is never run here: it is removed),
// reads every catalogue row, sets StartAllowed.
void LoadSettings();
// Writes every variable back and stores the file atomically; nothing unless
// StartAllowed. Raises EOSError on failure, the old file kept.
void SaveSettings();
// Writes one value, saves, and checks it reached the disk; false before a
// load, after a start that was not allowed, or when the file does not hold
// the value afterwards. When the check fails or the save raises, the
// in-memory value is restored (and the error raised on).
bool WriteSettingString(const QString& section, const QString& key, const QString& value);
// What a sign-in without the service's registration tells the user: that
// there is none (text 4282), then which key of which section of the
// settings file to fill (text 4283 with the key, the section and the file).
QString MissingRegistrationText(const TTextSetting& Setting);
// One row read from or written to an INI object by its encoding (without
// its rules and flags); the load and the save run these for every row.
void ReadSettingRow(const TSettingRow& row, const TMemIniFile& ini);
void WriteSettingRow(const TSettingRow& row, TMemIniFile& ini);
// Frees the in-memory file (finalisation).
void ReleaseSettings();
// Resets every variable to its default and forgets the file and the hooks (tests).
void ResetSettingsForTesting();

// Numbered lists, window bounds, index sets and integer lists, in SettingsIni.
// A numbered list is read from key "1" up to the first missing or empty key
// and written without its empty items (an empty key would end it).
void ReadNumberedList(const QString& section, QStringList& list);
void WriteNumberedList(const QString& section, const QStringList& list, int maximum);
QRect ReadWindowBounds(const QString& section, const QString& prefix, int width, int height);
void WriteWindowBounds(const QString& section, const QString& prefix, const QRect& bounds);
// Members 0 to 7.
void WriteIndexSet(const QString& section, const QString& key, const QList<bool>& flags);
void WriteIntList(const QString& section, const QString& key, const QList<int>& values);

// Value encodings, shared by load and save.
QString EncodeCommaText(const QStringList& items);
QStringList DecodeCommaText(const QString& text);
QString EncodeIndexSet(quint32 members);
quint32 DecodeIndexSet(const QString& text);
// Items that are not whole numbers take the default's item (0 beyond it).
QString EncodeIntList(const QList<int>& values);
QList<int> DecodeIntList(const QString& text, const QList<int>& defaults = {});
// Integer reading of the file: a whole number (decimal, or hexadecimal after
// "$" or "0x" as older files may hold), else the default.
int ReadIniInteger(const QString& text, int defaultValue, bool* ok = nullptr);
