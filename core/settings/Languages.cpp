#include "core/settings/Languages.h"

#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringConverter>
#include <QStringDecoder>
#include <climits>
#include <cstdio>
#include <cstdlib>

std::vector<TLanguageInfo> LanguageList;
int CurrentLanguage = -1;
QString CurrentLanguageFile;

namespace {

const QString InfoSection = QStringLiteral("Info");
const QString TextsSection = QStringLiteral("Texts");
const QString LanguagesFolder = QStringLiteral("Languages/");

QString WithSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder;
    return folder + u'/';
}

QString NormalisedPath(const QString& fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QString DecodeFileBytes(const QByteArray& bytes) {
    // A byte-order mark decides; without one the file is UTF-8.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// A text id is written in decimal without sign, blanks or leading zeros;
// anything else is no id of the file.
bool CanonicalId(const QString& key, int& id) {
    if (key.isEmpty() || key.size() > 10) return false;
    for (const QChar c : key)
        if (c < u'0' || c > u'9') return false;
    if (key.size() > 1 && key.front() == u'0') return false;
    bool ok = false;
    const qlonglong value = key.toLongLong(&ok);
    if (!ok || value > INT_MAX) return false;
    id = int(value);
    return true;
}

// The [Texts] section of a language file. The INI reader trims values, but a
// text keeps its blanks (texts are joined to others), so this section is
// read line by line: the value is everything after the first "=". The first
// of a repeated id wins.
bool ReadLanguageTexts(const QString& fileName, TLangTexts& texts) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    const QString text = DecodeFileBytes(bytes);
    texts.clear();
    bool inTexts = false;
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0) end = text.size();
        QStringView line = QStringView(text).mid(from, end - from);
        from = end + 1;
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            inTexts =
                trimmed.mid(1, trimmed.size() - 2).trimmed().compare(TextsSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inTexts) continue;
        const qsizetype eq = line.indexOf(u'=');
        int id = 0;
        if (eq < 0 || !CanonicalId(line.left(eq).toString(), id)) continue;
        if (!texts.contains(id)) texts.insert(id, line.mid(eq + 1).toString());
    }
    return true;
}

void ReportNoLanguage(const QString& folder) {
    const QString message = QStringLiteral("Language file not found or corrupted");
    const QByteArray line =
        (QStringLiteral("%1 (looked in %2 and %3)\n").arg(message, folder + LanguagesFolder, folder))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    LogDiagnosticLine(QStringLiteral("Languages"), message);
    ShowMessageBox(message, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}

// Windows language identifiers by language, script and territory codes as
// QLocale names them. A row without script or territory is the language's
// default; its low byte, the primary language, is what a file of that
// language usually carries.
struct TLocaleRow {
    const char* Language;
    const char* Script;
    const char* Territory;
    quint32 ID;
};

constexpr TLocaleRow LocaleRows[] = {
    {"af", "", "", 0x0436},       {"am", "", "", 0x045E},       {"ar", "", "", 0x0401},
    {"ar", "", "SA", 0x0401},     {"ar", "", "IQ", 0x0801},     {"ar", "", "EG", 0x0C01},
    {"ar", "", "LY", 0x1001},     {"ar", "", "DZ", 0x1401},     {"ar", "", "MA", 0x1801},
    {"ar", "", "TN", 0x1C01},     {"ar", "", "OM", 0x2001},     {"ar", "", "YE", 0x2401},
    {"ar", "", "SY", 0x2801},     {"ar", "", "JO", 0x2C01},     {"ar", "", "LB", 0x3001},
    {"ar", "", "KW", 0x3401},     {"ar", "", "AE", 0x3801},     {"ar", "", "BH", 0x3C01},
    {"ar", "", "QA", 0x4001},     {"az", "", "", 0x042C},       {"az", "Cyrl", "", 0x082C},
    {"be", "", "", 0x0423},       {"bg", "", "", 0x0402},       {"bn", "", "", 0x0445},
    {"bn", "", "IN", 0x0445},     {"bn", "", "BD", 0x0845},     {"bs", "", "", 0x141A},
    {"bs", "Cyrl", "", 0x201A},   {"ca", "", "", 0x0403},       {"cs", "", "", 0x0405},
    {"cy", "", "", 0x0452},       {"da", "", "", 0x0406},       {"de", "", "", 0x0407},
    {"de", "", "DE", 0x0407},     {"de", "", "CH", 0x0807},     {"de", "", "AT", 0x0C07},
    {"de", "", "LU", 0x1007},     {"de", "", "LI", 0x1407},     {"el", "", "", 0x0408},
    {"en", "", "", 0x0409},       {"en", "", "US", 0x0409},     {"en", "", "GB", 0x0809},
    {"en", "", "AU", 0x0C09},     {"en", "", "CA", 0x1009},     {"en", "", "NZ", 0x1409},
    {"en", "", "IE", 0x1809},     {"en", "", "ZA", 0x1C09},     {"en", "", "JM", 0x2009},
    {"en", "", "BZ", 0x2809},     {"en", "", "TT", 0x2C09},     {"en", "", "ZW", 0x3009},
    {"en", "", "PH", 0x3409},     {"en", "", "IN", 0x4009},     {"en", "", "MY", 0x4409},
    {"en", "", "SG", 0x4809},     {"es", "", "", 0x0C0A},       {"es", "", "ES", 0x0C0A},
    {"es", "", "MX", 0x080A},     {"es", "", "GT", 0x100A},     {"es", "", "CR", 0x140A},
    {"es", "", "PA", 0x180A},     {"es", "", "DO", 0x1C0A},     {"es", "", "VE", 0x200A},
    {"es", "", "CO", 0x240A},     {"es", "", "PE", 0x280A},     {"es", "", "AR", 0x2C0A},
    {"es", "", "EC", 0x300A},     {"es", "", "CL", 0x340A},     {"es", "", "UY", 0x380A},
    {"es", "", "PY", 0x3C0A},     {"es", "", "BO", 0x400A},     {"es", "", "SV", 0x440A},
    {"es", "", "HN", 0x480A},     {"es", "", "NI", 0x4C0A},     {"es", "", "PR", 0x500A},
    {"es", "", "US", 0x540A},     {"et", "", "", 0x0425},       {"eu", "", "", 0x042D},
    {"fa", "", "", 0x0429},       {"fi", "", "", 0x040B},       {"fil", "", "", 0x0464},
    {"fr", "", "", 0x040C},       {"fr", "", "FR", 0x040C},     {"fr", "", "BE", 0x080C},
    {"fr", "", "CA", 0x0C0C},     {"fr", "", "CH", 0x100C},     {"fr", "", "LU", 0x140C},
    {"fr", "", "MC", 0x180C},     {"ga", "", "", 0x083C},       {"gl", "", "", 0x0456},
    {"gu", "", "", 0x0447},       {"he", "", "", 0x040D},       {"hi", "", "", 0x0439},
    {"hr", "", "", 0x041A},       {"hr", "", "BA", 0x101A},     {"hu", "", "", 0x040E},
    {"hy", "", "", 0x042B},       {"id", "", "", 0x0421},       {"is", "", "", 0x040F},
    {"it", "", "", 0x0410},       {"it", "", "CH", 0x0810},     {"ja", "", "", 0x0411},
    {"ka", "", "", 0x0437},       {"kk", "", "", 0x043F},       {"km", "", "", 0x0453},
    {"ko", "", "", 0x0412},       {"lo", "", "", 0x0454},       {"lt", "", "", 0x0427},
    {"lv", "", "", 0x0426},       {"mk", "", "", 0x042F},       {"mn", "", "", 0x0450},
    {"mr", "", "", 0x044E},       {"ms", "", "", 0x043E},       {"mt", "", "", 0x043A},
    {"nb", "", "", 0x0414},       {"ne", "", "", 0x0461},       {"nl", "", "", 0x0413},
    {"nl", "", "BE", 0x0813},     {"nn", "", "", 0x0814},       {"pa", "", "", 0x0446},
    {"pl", "", "", 0x0415},       {"pt", "", "", 0x0416},       {"pt", "", "BR", 0x0416},
    {"pt", "", "PT", 0x0816},     {"ro", "", "", 0x0418},       {"ro", "", "MD", 0x0818},
    {"ru", "", "", 0x0419},       {"si", "", "", 0x045B},       {"sk", "", "", 0x041B},
    {"sl", "", "", 0x0424},       {"sq", "", "", 0x041C},       {"sr", "", "", 0x281A},
    {"sr", "Cyrl", "", 0x281A},   {"sr", "Latn", "", 0x241A},   {"sr", "Cyrl", "BA", 0x1C1A},
    {"sr", "Latn", "BA", 0x181A}, {"sr", "Cyrl", "ME", 0x301A}, {"sr", "Latn", "ME", 0x2C1A},
    {"sv", "", "", 0x041D},       {"sv", "", "FI", 0x081D},     {"sw", "", "", 0x0441},
    {"ta", "", "", 0x0449},       {"te", "", "", 0x044A},       {"th", "", "", 0x041E},
    {"tr", "", "", 0x041F},       {"uk", "", "", 0x0422},       {"ur", "", "", 0x0420},
    {"uz", "", "", 0x0443},       {"vi", "", "", 0x042A},       {"zh", "", "", 0x0804},
    {"zh", "", "CN", 0x0804},     {"zh", "", "SG", 0x1004},     {"zh", "", "TW", 0x0404},
    {"zh", "", "HK", 0x0C04},     {"zh", "", "MO", 0x1404},     {"zh", "Hans", "", 0x0804},
    {"zh", "Hant", "", 0x0404},   {"zh", "Hant", "HK", 0x0C04}, {"zh", "Hant", "MO", 0x1404},
    {"zh", "Hans", "SG", 0x1004},
};

} // namespace

void InstallLanguages() {
    SetLanguageFileHooks(
        [](const QString& saved) {
            CurrentLanguageFile = saved;
            InitLanguages();
        },
        [] { return QFileInfo(CurrentLanguageFile).fileName(); });
}

void InitLanguages() {
    const QString folder = ProgramDir.isEmpty() ? RunningProgramDir() : ProgramDir;
    InitLanguages(folder, UserDefaultLocaleID());
}

void InitLanguages(const QString& ProgramFolder, quint32 LocaleID) {
    const QString folder = WithSlash(ProgramFolder);
    // The list is rebuilt, so an index of the old one means nothing.
    LanguageList.clear();
    CurrentLanguage = -1;

    ScanLanguageFiles(folder + LanguagesFolder);
    if (LanguageList.empty()) ScanLanguageFiles(folder);

    int index = -1;
    // Only the file name of the saved value counts: the setting never
    // points outside the two language folders.
    const QString saved = QFileInfo(CurrentLanguageFile).fileName();
    if (!saved.isEmpty()) {
        index = AddLanguageFile(folder + LanguagesFolder + saved);
        if (index < 0) index = AddLanguageFile(folder + saved);
    }
    if (index < 0) {
        if (LocaleID & 0xFFFF) index = FindLanguageByID(int(LocaleID & 0xFFFF));
        if (index < 0 && (LocaleID & 0xFF)) index = FindLanguageByID(int(LocaleID & 0xFF));
    }
    if (index < 0) {
        index = FindLanguageByID(9);
        if (index <= 0) index = 0;
    }
    SetLanguage(index);

    if (CurrentLanguage < 0) {
        ReportNoLanguage(folder);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void ScanLanguageFiles(const QString& Folder) {
    const QDir dir(Folder);
    if (!dir.exists()) return;
    // Name order, so that "the first file found" is the same on every run.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        AddLanguageFile(file.absoluteFilePath());
}

int AddLanguageFile(const QString& FileName) {
    const QString path = NormalisedPath(FileName);
    for (size_t i = 0; i < LanguageList.size(); ++i)
        if (LanguageList[i].FileName == path) return int(i);
    TMemIniFile ini;
    if (!QFileInfo(path).isFile() || !ini.LoadFromFile(path)) return -1;
    TLanguageInfo info;
    info.Name = ini.ReadString(InfoSection, QStringLiteral("LanguageName"));
    if (info.Name.isEmpty()) return -1;
    info.LanguageID = HexToInt(ini.ReadString(InfoSection, QStringLiteral("LanguageID")));
    info.FileName = path;
    info.TranslatorName = ini.ReadString(InfoSection, QStringLiteral("TranslatorName"));
    info.TranslatorURL = ini.ReadString(InfoSection, QStringLiteral("TranslatorURL"));
    LanguageList.push_back(std::move(info));
    return int(LanguageList.size()) - 1;
}

int HexToInt(const QString& Text) {
    auto value = [](QChar c) -> unsigned {
        if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
        if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
        if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
        return 0;
    };
    // Unsigned, so that more than four bytes wrap instead of overflowing.
    unsigned result = 0;
    for (qsizetype i = 0; i + 1 < Text.size(); i += 2)
        result = result * 256 + 16 * value(Text[i]) + value(Text[i + 1]);
    return int(result);
}

int FindLanguageByID(int ID) {
    for (size_t i = 0; i < LanguageList.size(); ++i)
        if (LanguageList[i].LanguageID == ID) return int(i);
    return -1;
}

bool SetLanguage(int Index) {
    if (Index < 0 || Index >= int(LanguageList.size()) || Index == CurrentLanguage) return false;
    const TLanguageInfo& info = LanguageList[size_t(Index)];
    TLangTexts texts;
    if (!ReadLanguageTexts(info.FileName, texts)) {
        LogDiagnosticLine(QStringLiteral("Languages"),
                          QStringLiteral("The language file %1 cannot be read").arg(info.FileName));
        return false;
    }
    SetLangTexts(std::move(texts));
    CurrentLanguage = Index;
    CurrentLanguageFile = info.FileName;
    return true;
}

quint32 LocaleToLanguageID(const QLocale& Locale) {
    if (Locale.language() == QLocale::C || Locale.language() == QLocale::AnyLanguage) return 0;
    const QString language = QLocale::languageToCode(Locale.language());
    const QString script = QLocale::scriptToCode(Locale.script());
    const QString territory = QLocale::territoryToCode(Locale.territory());
    // Most specific first: script and territory, territory, script, neither.
    const TLocaleRow* best = nullptr;
    int bestRank = -1;
    for (const TLocaleRow& row : LocaleRows) {
        if (language != QLatin1String(row.Language)) continue;
        const bool hasScript = *row.Script != 0;
        const bool hasTerritory = *row.Territory != 0;
        if (hasScript && script != QLatin1String(row.Script)) continue;
        if (hasTerritory && territory != QLatin1String(row.Territory)) continue;
        const int rank = (hasScript ? 1 : 0) + (hasTerritory ? 2 : 0);
        if (rank > bestRank) {
            best = &row;
            bestRank = rank;
        }
    }
    return best ? best->ID : 0;
}

quint32 UserDefaultLocaleID() {
    return LocaleToLanguageID(QLocale::system());
}

quint32 UserDefaultUILanguageID() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty())
        if (const quint32 id = LocaleToLanguageID(QLocale(languages.first()))) return id;
    return UserDefaultLocaleID();
}

void ClearLanguages() {
    LanguageList.clear();
    CurrentLanguage = -1;
    CurrentLanguageFile.clear();
    ClearLangTexts();
}
