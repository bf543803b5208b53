/*
 * Moves the program's settings between typed variables and an INI file held in memory.
 * LoadSettings fills that memory copy and walks the catalogue, decoding each row's text into its
 * variable; SaveSettings walks the same catalogue the other way and writes the file. The encoding
 * named in a row decides the variable type and how the text is read and written. StartAllowed is
 * false while a load runs, and saving does nothing then, so half-filled variables are not written
 * back. The list and window helpers work on the memory copy, so what they write reaches the file
 * with a later save.
 */
#include "core/settings/Settings.h"

#include "core/platform/SecretStore.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/utils/DesktopServices.h"
#include "core/platform/FormatText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>

// --- Variables -------------------------------------------------------------

std::mutex& SettingsLock() {
    // A function-local static is built at first use, so a setting used during the static
    // initialisation of another unit finds the mutex ready.
    static std::mutex m;
    return m;
}

template <class T> T TLockedSetting<T>::Get() const {
    // The caller gets a copy made under the lock, which a later Set from another thread does not
    // touch.
    std::lock_guard lock(SettingsLock());
    return FValue;
}

template <class T> void TLockedSetting<T>::Set(T value) {
    {
        std::lock_guard lock(SettingsLock());
        std::swap(FValue, value);
    }
    // The old value is freed outside the lock.
}

template <class T> T TLockedSetting<T>::Default() const {
    std::lock_guard lock(SettingsLock());
    return FDefault;
}

template <class T> void TLockedSetting<T>::SetDefault(T value) {
    std::lock_guard lock(SettingsLock());
    std::swap(FDefault, value);
}

// The member bodies are in this file, so a further value type needs its own instantiation here.
template class TLockedSetting<QString>;
template class TLockedSetting<QStringList>;
template class TLockedSetting<QList<int>>;

// --- Program-wide values -------------------------------------------------------

std::atomic<bool> FirstRun{false};
std::atomic<bool> StartAllowed{false};

namespace {

// Owns the memory copy. A pointer obtained from SettingsIni() is valid only until the next load,
// ReleaseSettings or the testing reset.
std::unique_ptr<TMemIniFile> GSettingsIni;
std::function<void()> GAfterLoadHook;

const QString FilesSection = QStringLiteral("Files");
const QString InstallerFileName = QStringLiteral("vexa_install.exe");

} // namespace

TMemIniFile* SettingsIni() {
    return GSettingsIni.get();
}

void SetAfterLoadHook(std::function<void()> hook) {
    GAfterLoadHook = std::move(hook);
}

// --- Encodings -------------------------------------------------------------------

int ReadIniInteger(const QString& text, int defaultValue, bool* ok) {
    // "$FF8000" gives 16744448, "$FFFFFFFF" gives -1 and " 12 " gives 12. An empty text, "12x" or
    // a number too large for 32 bits gives the default, and ok tells the caller which of the two
    // happened.
    const QString t = text.trimmed();
    bool good = false;
    int value = 0;
    // Hexadecimal is taken as 32 bits, as colours are.
    if (t.startsWith(u'$'))
        value = int(t.mid(1).toUInt(&good, 16));
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = int(t.mid(2).toUInt(&good, 16));
    else
        value = t.toInt(&good, 10);
    if (ok) *ok = good;
    return good ? value : defaultValue;
}

QString EncodeCommaText(const QStringList& items) {
    // A single empty item would otherwise be written as an empty text, which decodes to no items
    // at all.
    if (items.size() == 1 && items.first().isEmpty()) return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        // A comma would split the item and outer blanks would be trimmed at decoding, so such
        // items are quoted. Inner quotes are doubled: a"b is written as "a""b".
        const bool quote = std::any_of(item.begin(), item.end(),
                                       [](QChar c) { return c <= u' ' || c == u',' || c == u'"'; });
        if (!quote) {
            parts << item;
            continue;
        }
        QString q = item;
        q.replace(u'"', QStringLiteral("\"\""));
        parts << u'"' + q + u'"';
    }
    return parts.join(u',');
}

QStringList DecodeCommaText(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i] <= u' ')
            ++i;
    };
    skipBlanks();
    // Each pass starts at the first character of an item, blanks skipped, and leaves i on the
    // comma that ends it or at the end of the text. The text a b, "c,d" gives the two items a b
    // and c,d.
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            // An opening quote without a closing one takes the rest of the text, commas included.
            for (++i; i < n; ++i) {
                if (text[i] != u'"') {
                    item += text[i];
                } else if (i + 1 < n && text[i + 1] == u'"') {
                    // Two quotes in a row stand for one; the extra step passes over the second,
                    // which would otherwise close the item.
                    item += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Anything between the closing quote and the comma belongs to the item.
            const qsizetype start = i;
            while (i < n && text[i] != u',')
                ++i;
            item += text.mid(start, i - start).trimmed();
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u',')
                ++i;
            item = text.mid(start, i - start).trimmed();
        }
        items << item;
        if (i < n) {
            ++i; // the comma
            // A comma at the very end announces one more item, an empty one: "a," gives a and an
            // empty text, the same list EncodeCommaText made it from.
            if (i == n) items << QString();
            skipBlanks();
        }
    }
    return items;
}

QString EncodeIndexSet(quint32 members) {
    QString text;
    // Only bits 0 to 7 have a digit, higher ones are dropped. The value 41 is 32 + 8 + 1, so its
    // text is "035".
    for (int i = 0; i < 8; ++i)
        if (members & (1u << i)) text += QChar(u'0' + i);
    return text;
}

quint32 DecodeIndexSet(const QString& text) {
    quint32 members = 0;
    // Other characters are passed over and a repeated digit sets the same bit again, so "5035"
    // gives 41 just as "035" does.
    for (QChar c : text)
        if (c >= u'0' && c <= u'7') members |= 1u << (c.unicode() - u'0');
    return members;
}

QList<int> DecodeIntList(const QString& text, const QList<int>& defaults) {
    QList<int> values;
    const QStringList items = DecodeCommaText(text);
    // A bad item takes the default of its own place, or 0 beyond the defaults. The result is as
    // long as the stored list and is not filled up: with defaults 10, 20, 30 the text "5,x" gives
    // 5, 20.
    for (qsizetype i = 0; i < items.size(); ++i)
        values << ReadIniInteger(items[i], i < defaults.size() ? defaults[i] : 0);
    return values;
}

QString EncodeIntList(const QList<int>& values) {
    QStringList items;
    for (int v : values)
        items << QString::number(v);
    return items.join(u',');
}

namespace {

void ReadNumberedKeys(const TMemIniFile& ini, const QString& section, QStringList& list) {
    // Items are added to what the list already holds. The count ends at the first number without a
    // text, so the keys 1, 2 and 4 give two items.
    for (int i = 1;; ++i) {
        const QString value = ini.ReadString(section, QString::number(i));
        if (value.isEmpty()) break;
        list << value;
    }
}

void WriteNumberedKeys(TMemIniFile& ini, const QString& section, const QStringList& list, int maximum) {
    // Counts the items written, not those looked at: an empty item uses up no number, because a
    // gap would end the next reading early. The list a, empty, b becomes 1=a and 2=b.
    int written = 0;
    for (const QString& item : list) {
        if (written >= maximum) break;
        if (item.isEmpty()) continue;
        ini.WriteString(section, QString::number(++written), item);
    }
    // Keys a longer list left behind would be read back as items.
    for (int i = written + 1; ini.ValueExists(section, QString::number(i)); ++i)
        ini.DeleteKey(section, QString::number(i));
}

template <class T> T& VariableOf(const TSettingRow& row) {
    T* const* variable = std::get_if<T*>(&row.Variable);
    // get_if gives null when the row holds another type of variable, and the second test catches a
    // row that has none. Either way a wrong catalogue row ends in an exception that names it.
    if (!variable || !*variable)
        throw EVexaError(QStringLiteral("Settings row [%1] %2: the variable does not fit its encoding")
                             .arg(row.Section, row.Key));
    return **variable;
}

} // namespace

void ReadSettingRow(const TSettingRow& row, const TMemIniFile& ini) {
    using E = TSettingEncoding;
    // Handled apart because this encoding fills a section and has no single key. A missing section
    // resets the variable, while a section that exists without items gives an empty list.
    if (row.Encoding == E::seNumberedList) {
        auto& v = VariableOf<TListSetting>(row);
        if (!ini.SectionExists(row.Section)) {
            v.Reset();
            return;
        }
        QStringList list;
        ReadNumberedKeys(ini, row.Section, list);
        v.Set(list);
        return;
    }
    // Texts, lists and sets use this to tell a key stored empty, which is kept as empty, from a
    // missing key, which gives the default. Integers need no such test, since an empty text does
    // not parse.
    const bool present = ini.ValueExists(row.Section, row.Key);
    const QString text = ini.ReadString(row.Section, row.Key);
    switch (row.Encoding) {
    case E::seBoolean: {
        auto& v = VariableOf<TBoolSetting>(row);
        bool ok = false;
        const int value = ReadIniInteger(text, 0, &ok);
        v.Set(ok ? value != 0 : v.Default());
        break;
    }
    case E::seInteger:
    case E::seColor:
    case E::seDate: {
        auto& v = VariableOf<TIntSetting>(row);
        v.Set(ReadIniInteger(text, v.Default()));
        break;
    }
    case E::seTime: {
        auto& v = VariableOf<TScalarSetting<double>>(row);
        bool ok = false;
        const int minutes = ReadIniInteger(text, 0, &ok);
        // The file holds minutes and the variable a fraction of a day: 510 becomes 510 / 1440,
        // about 0.35417, which is 08:30.
        v.Set(ok ? minutes / 1440.0 : v.Default());
        break;
    }
    case E::seFloat: {
        auto& v = VariableOf<TScalarSetting<double>>(row);
        double value = 0;
        v.Set(TryStrToFloat(text, value) ? value : v.Default());
        break;
    }
    case E::seText: {
        auto& v = VariableOf<TTextSetting>(row);
        v.Set(present ? text : v.Default());
        break;
    }
    case E::seCommaList: {
        auto& v = VariableOf<TListSetting>(row);
        v.Set(present ? DecodeCommaText(text) : v.Default());
        break;
    }
    case E::seIndexSet: {
        auto& v = VariableOf<TIndexSetSetting>(row);
        v.Set(present ? DecodeIndexSet(text) : v.Default());
        break;
    }
    case E::seIntList: {
        auto& v = VariableOf<TIntListSetting>(row);
        v.Set(present ? DecodeIntList(text, v.Default()) : v.Default());
        break;
    }
    // Has already returned above; the case only completes the switch.
    case E::seNumberedList:
        break;
    }
}

void WriteSettingRow(const TSettingRow& row, TMemIniFile& ini) {
    using E = TSettingEncoding;
    auto put = [&](const QString& value) { ini.WriteString(row.Section, row.Key, value); };
    switch (row.Encoding) {
    case E::seBoolean:
        put(VariableOf<TBoolSetting>(row).Get() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case E::seInteger:
    case E::seColor:
    case E::seDate:
        put(QString::number(VariableOf<TIntSetting>(row).Get()));
        break;
    case E::seTime:
        // Rounded to the nearest minute, since most such fractions are not exact in binary and
        // cutting off could lose a minute.
        put(QString::number(std::lround(VariableOf<TScalarSetting<double>>(row).Get() * 1440.0)));
        break;
    case E::seFloat:
        put(FloatToStr(VariableOf<TScalarSetting<double>>(row).Get()));
        break;
    case E::seText:
        // The file keeps a value on one line: CR and LF become blanks there,
        // so a value can never add keys or sections of its own.
        put(VariableOf<TTextSetting>(row).Get());
        break;
    case E::seCommaList:
        put(EncodeCommaText(VariableOf<TListSetting>(row).Get()));
        break;
    case E::seIndexSet:
        put(EncodeIndexSet(VariableOf<TIndexSetSetting>(row).Get()));
        break;
    case E::seIntList:
        put(EncodeIntList(VariableOf<TIntListSetting>(row).Get()));
        break;
    case E::seNumberedList: {
        const QStringList list = VariableOf<TListSetting>(row).Get();
        // A maximum of zero or less in the row means no limit.
        const int maximum = row.MaxItems > 0 ? row.MaxItems : int(list.size());
        // In a shared section the other keys must survive, so there only the numbered keys are
        // rewritten and the surplus ones deleted.
        if (!(row.Flags & sfSectionShared)) ini.EraseSection(row.Section);
        WriteNumberedKeys(ini, row.Section, list, maximum);
        break;
    }
    }
}

namespace {

// An older per-user installation's settings become ours when we have none.
bool TakeOverOlderSettings() {
    if (PortableMode || IniFileName.isEmpty() || OlderIniFileName.isEmpty()) return false;
    if (QFileInfo::exists(IniFileName) || !QFileInfo::exists(OlderIniFileName)) return false;
    if (!QFile::copy(OlderIniFileName, IniFileName)) {
        LogDiagnosticLine(QStringLiteral("Settings"),
                          QStringLiteral("Cannot copy the older settings file %1 to %2")
                              .arg(OlderIniFileName, IniFileName));
        return false;
    }
    return true;
}

// A bare database name of the older file lay in the older data folder.
void PlaceTakenOverOpenFile(TMemIniFile& ini) {
    const QString key = PreRelease ? QStringLiteral("OpenFileBeta") : QStringLiteral("OpenFile");
    const QString name = ini.ReadString(FilesSection, key);
    // Only the memory copy changes here: plan.db becomes OlderDataDir followed by plan.db, while a
    // name with a slash stays as it is.
    if (!name.isEmpty() && !name.contains(u'/')) ini.WriteString(FilesSection, key, OlderDataDir + name);
}

// A downloaded installer is a Windows program: it is never run here. The
// flag is cleared at once so that it does not come back at every start.
void ClearPendingUpdate(TMemIniFile& ini) {
    const QString section = QStringLiteral("Update");
    const QString key = QStringLiteral("Install");
    if (ReadIniInteger(ini.ReadString(section, key), 0) == 0) return;
    ini.WriteString(section, key, QStringLiteral("0"));
    // A failed write is only logged, so the load goes on with the flag cleared in memory.
    try {
        ini.SaveToFile(IniFileName);
    } catch (const EVexaError& e) {
        LogDiagnosticLine(QStringLiteral("Settings"), e.Message());
    }
    const QString installer = TempDir + InstallerFileName;
    if (!QFileInfo::exists(installer)) return;
    if (QFile::remove(installer))
        LogDiagnosticLine(QStringLiteral("Settings"),
                          QStringLiteral("A downloaded installer is not run on this system; %1 was deleted")
                              .arg(installer));
    else
        LogDiagnosticLine(
            QStringLiteral("Settings"),
            QStringLiteral("A downloaded installer is not run on this system; %1 could not be deleted")
                .arg(installer));
}

} // namespace

// --- Load and save -------------------------------------------------------------

void LoadSettings() {
    // Cleared for the length of the load: a save asked for by a row's hook would otherwise write
    // variables that are not read yet.
    StartAllowed = false;
    const bool tookOver = TakeOverOlderSettings();

    auto ini = std::make_unique<TMemIniFile>();
    // A missing file is normal at a first start and is not logged; only one that exists and cannot
    // be read is.
    if (!ini->LoadFromFile(IniFileName) && QFileInfo::exists(IniFileName))
        LogDiagnosticLine(
            QStringLiteral("Settings"),
            QStringLiteral("Cannot read the settings file %1; defaults are used").arg(IniFileName));
    // This and the clearing of the update flag come before the catalogue loop, so that rows read
    // the corrected values.
    if (tookOver) PlaceTakenOverOpenFile(*ini);
    // Decided by the section, not by the file: a settings file that has other sections but no
    // Files still counts as a first run.
    FirstRun = !ini->SectionExists(FilesSection);
    GSettingsIni = std::move(ini);
    TMemIniFile& file = *GSettingsIni;

    ClearPendingUpdate(file);

    for (const TSettingRow& row : SettingsCatalogue()) {
        // Hooks run next to their own row, so they can rely on rows earlier in the catalogue
        // having been read, but not on later ones. The order of the catalogue therefore matters.
        if (row.BeforeRead) row.BeforeRead(row, file);
        ReadSettingRow(row, file);
        if (row.AfterRead) row.AfterRead(row, file);
    }
    // Set before the hook is called, so that the hook can already save.
    StartAllowed = true;
    if (GAfterLoadHook) GAfterLoadHook();
}

void SaveSettings() {
    TMemIniFile* ini = SettingsIni();
    if (!StartAllowed || !ini) return;
    // Everything in this section is dropped and comes back only through the rows written below, so
    // a Files key without such a row is gone after a save.
    ini->EraseSection(FilesSection);
    for (const TSettingRow& row : SettingsCatalogue()) {
        // Both flags are tested before the hooks, so no BeforeWrite runs for these rows. Outside
        // the Files section a read-only row keeps the text it was loaded with.
        if (row.Flags & sfReadOnly) continue;
        if (row.Flags & sfDeleteAtSave) {
            ini->DeleteKey(row.Section, row.Key);
            continue;
        }
        if (row.BeforeWrite) {
            // A credential the store will not take keeps its old place; the
            // other settings are written all the same.
            try {
                row.BeforeWrite(row, *ini);
            } catch (const ESecretStoreError& e) {
                LogDiagnosticLine(QStringLiteral("Settings"),
                                  QStringLiteral("[%1] %2 not stored: %3").arg(row.Section, row.Key, e.Message()));
                continue;
            }
        }
        // Asked after BeforeWrite, so that hook runs even for a row that is then not written.
        if (row.WriteWhen && !row.WriteWhen()) continue;
        WriteSettingRow(row, *ini);
    }
    // A failure is not caught here but reaches the caller; WriteSettingString counts on this to
    // undo its change.
    ini->SaveToFile(IniFileName);
}

QString MissingRegistrationText(const TTextSetting& Setting) {
    QString text = GetLangStr(4282);
    if (text.isEmpty()) text = QStringLiteral("No registration for this sign-in service");
    for (const TSettingRow& row : SettingsCatalogue()) {
        const auto* variable = std::get_if<TTextSetting*>(&row.Variable);
        // Rows are matched by the variable's address, not by its value. A setting that is not the
        // catalogue's own object gets the text without the hint.
        if (!variable || *variable != &Setting) continue;
        const QString hint = Format(GetLangStr(4283), {row.Key, row.Section, QDir::toNativeSeparators(IniFileName)});
        if (!hint.isEmpty()) text += u'\r' + hint;
        break;
    }
    return text;
}

bool WriteSettingString(const QString& section, const QString& key, const QString& value) {
    TMemIniFile* ini = SettingsIni();
    if (!StartAllowed || !ini) return false;
    const bool hadSection = ini->SectionExists(section);
    const bool hadKey = ini->ValueExists(section, key);
    const QString oldValue = ini->ReadString(section, key);
    // Puts back the state found above: an old value returns, a new key is deleted, and a section
    // that was not there goes as a whole. Only this key is undone, not what SaveSettings did to
    // others.
    auto restore = [&] {
        if (hadKey)
            ini->WriteString(section, key, oldValue);
        else if (hadSection)
            ini->DeleteKey(section, key);
        else
            ini->EraseSection(section);
    };
    ini->WriteString(section, key, value);
    try {
        SaveSettings();
        TMemIniFile written;
        // SaveSettings writes the catalogue too, and a row may replace or delete this key, so the
        // file is read back and only the identical value counts as stored. A value with a line
        // break comes back with a blank in its place and gives false.
        written.LoadFromFile(IniFileName);
        const bool reached = written.ValueExists(section, key) && written.ReadString(section, key) == value;
        if (!reached) restore();
        return reached;
    } catch (...) {
        restore();
        throw;
    }
}

void ReleaseSettings() {
    // StartAllowed stays as it is, which is why the saving functions test the pointer as well.
    GSettingsIni.reset();
}

void ResetSettingsForTesting() {
    // Rows hold pointers to different variable types, hence the visit with a generic lambda; a row
    // without a variable is passed over.
    for (const TSettingRow& row : SettingsCatalogue())
        std::visit(
            [](auto* variable) {
                if (variable) variable->Reset();
            },
            row.Variable);
    GSettingsIni.reset();
    FirstRun = false;
    StartAllowed = false;
    SetLanguageFileHooks({}, {});
    GAfterLoadHook = {};
}

// --- Numbered lists, window bounds, index sets, integer lists ------------------------

void ReadNumberedList(const QString& section, QStringList& list) {
    if (TMemIniFile* ini = SettingsIni()) ReadNumberedKeys(*ini, section, list);
}

void WriteNumberedList(const QString& section, const QStringList& list, int maximum) {
    TMemIniFile* ini = SettingsIni();
    if (!ini) return;
    // Clears the whole section, other keys included, so it suits only sections that hold nothing
    // but the list.
    ini->EraseSection(section);
    WriteNumberedKeys(*ini, section, list, maximum);
}

QRect ReadWindowBounds(const QString& section, const QString& prefix, int width, int height) {
    // The scaled sizes serve only as defaults; stored numbers are taken as they are, without
    // scaling.
    const int w = ScaleByDPI(width);
    const int h = ScaleByDPI(height);
    QSize screen(0, 0);
    // A core application (tests, tools) has no screens.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
    // Centres the window: 1000 wide on a screen of 1920 starts at 460. Without a screen, or when
    // the window is larger than it, the result would be negative and becomes 0.
    const int defaultLeft = std::max(0, (screen.width() - w) / 2);
    const int defaultTop = std::max(0, (screen.height() - h) / 2);
    const TMemIniFile* ini = SettingsIni();
    auto read = [&](const char* name, int defaultValue) {
        return ini ? ReadIniInteger(ini->ReadString(section, prefix + QLatin1String(name)), defaultValue)
                   : defaultValue;
    };
    const int left = read("Left", defaultLeft);
    const int top = read("Top", defaultTop);
    return QRect(left, top, read("Width", w), read("Height", h));
}

void WriteWindowBounds(const QString& section, const QString& prefix, const QRect& bounds) {
    TMemIniFile* ini = SettingsIni();
    if (!ini) return;
    ini->WriteString(section, prefix + QStringLiteral("Left"), QString::number(bounds.left()));
    ini->WriteString(section, prefix + QStringLiteral("Top"), QString::number(bounds.top()));
    // Width and height are stored rather than right() and bottom(), which in a QRect are one less
    // than left plus width and top plus height.
    ini->WriteString(section, prefix + QStringLiteral("Width"), QString::number(bounds.width()));
    ini->WriteString(section, prefix + QStringLiteral("Height"), QString::number(bounds.height()));
}

void WriteIndexSet(const QString& section, const QString& key, const QList<bool>& flags) {
    TMemIniFile* ini = SettingsIni();
    if (!ini) return;
    quint32 members = 0;
    // Flags beyond the eighth have no digit in the text and are left out. The flags true, false,
    // false, true set bits 0 and 3 and are stored as "03".
    for (qsizetype i = 0; i < std::min<qsizetype>(flags.size(), 8); ++i)
        if (flags[i]) members |= 1u << i;
    ini->WriteString(section, key, EncodeIndexSet(members));
}

void WriteIntList(const QString& section, const QString& key, const QList<int>& values) {
    if (TMemIniFile* ini = SettingsIni()) ini->WriteString(section, key, EncodeIntList(values));
}
