/*
 * Talks to the translation service named in the mail settings: detects a text's language,
 * translates plain text or HTML, and keeps the list of languages offered. A detection or
 * translation goes through TATJob::Launch, which runs Execute on a detached thread and then queues
 * the result handler on the application object's thread. The language list is shared by threads
 * and guarded by its own lock. It is filled from built-in defaults on first use and replaced when
 * the service's own list has been downloaded, which InstallTranslator ties to the after-open
 * database event.
 */
#include "core/web/AzureTranslate.h"

#include "core/db/DBEvents.h"
#include "core/settings/FileServices.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/UIValues.h"
#include "core/web/InetUtils.h"
#include "core/web/WebFunctions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <thread>

// These are resource names, not contents; the texts are read with LoadResourceText when needed.
const char* const ALLOWED_LANGS = "ALLOWED_LANGS";
const char* const LANG_NAMES = "LANG_NAMES";
const char* const DEFAULT_LANGS = "DEFAULT_LANGS";

namespace {

QStringList TranslatorResourceLines(const char* name) {
    return LoadResourceText(QString::fromLatin1(name)).split(u'\n', Qt::SkipEmptyParts);
}

// The host setting carries no scheme, path must begin with a slash, and query is appended as it
// stands, so its values must be encoded beforehand.
QString TranslatorURL(const QString& path, const QString& query) {
    return QStringLiteral("https://") + Settings::Mail::TranslatorHost.Get().trimmed() + path + u'?' + query;
}

// One request to the service; false for any transport failure or error status.
bool TranslatorPost(const QString& path, const QString& query, const QByteArray& body, bool acceptJSON,
                    QByteArray& answer) {
    THTTPClient client;
    SetupHTTPClient(client);
    // Set after SetupHTTPClient, so the values below hold whatever that call put there.
    client.HandleRedirects = true;
    client.ConnectTimeoutMs = 10000;
    client.ReadTimeoutMs = 10000;
    client.MaxBodySize = 32 * 1024 * 1024;
    client.RequestHeaders.append(
        qMakePair(QByteArray("Ocp-Apim-Subscription-Key"), Settings::Mail::TranslatorKey.Get().toUtf8()));
    if (acceptJSON)
        client.RequestHeaders.append(qMakePair(QByteArray("Accept"), QByteArray("application/json; charset=UTF-8")));
    // An error status can come with a completed transfer, so both are tested. On failure the
    // caller's answer stays untouched.
    if (client.Post(TranslatorURL(path, query), body, "application/json; charset=UTF-8") != THTTPError::Ok ||
        client.Status() >= 400)
        return false;
    answer = client.ResponseBody();
    return true;
}

bool TranslatorHasKey() {
    return !Settings::Mail::TranslatorKey.Get().trimmed().isEmpty();
}

// One array element per text, in the given order. TATranslateThread::Execute relies on this order
// to match answers to texts by index.
QByteArray TranslatorTextsBody(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts) array.append(QJsonObject{{QStringLiteral("Text"), text}});
    return TranslatorJSON(QJsonDocument(array));
}

// "text" of the first element of an answer element's "translations".
QString TranslatorTextOf(const QJsonValue& element) {
    // A missing or wrongly typed member converts to an empty array or object in Qt, so a malformed
    // element ends as an empty string and needs no separate checks.
    const QJsonArray translations = element.toObject().value(QStringLiteral("translations")).toArray();
    if (translations.isEmpty()) return {};
    const QJsonValue text = translations.first().toObject().value(QStringLiteral("text"));
    return text.isString() ? text.toString() : QString();
}

void TranslatorAfterOpen() {
    if (UIValues::Mail::TranslationEnabled.Get()) TATGetSupportedLanguagesThread::Create();
}

} // namespace

QString TATLanguage::NatNameOn(const QString& LangID) const {
    // FLangNames holds pairs of language code and name. With "en=German,fr=Allemand", LangID "fr"
    // gives "Allemand". The code must match in case, and a pair with an empty code or empty name
    // is passed over, which leads to FName.
    for (const QString& pair : FLangNames.split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0 && pair.left(eq) == LangID && eq + 1 < pair.size()) return pair.mid(eq + 1);
    }
    return FName;
}

namespace {
// Kept to the end of the process: jobs may still read it while it ends.
TTranslatorLanguages& TranslatorLanguagesStorage() {
    static TTranslatorLanguages* languages = new TTranslatorLanguages;
    return *languages;
}
} // namespace

TTranslatorLanguages& TranslatorLanguages() {
    static std::once_flag filled;
    // The defaults are parsed once, by whichever thread comes first, while others wait here.
    // ParseLangsJSon must therefore use TranslatorLanguagesStorage: calling this function from
    // inside the call_once would wait for itself.
    std::call_once(filled, [] { ParseLangsJSon(LoadResourceText(QString::fromLatin1(DEFAULT_LANGS))); });
    return TranslatorLanguagesStorage();
}

// Maps the base name of a user interface language file to the service's language code.
const QStringList& UILanguageCodes() {
    static const QStringList codes{
        "Belarusian=ru",    "Bengali=bn",       "Bulgarian=bg",    "Catalan=ca",      "Chinese_Simpl=zh-Hans",
        "Chinese_Tradi=zh-Hant", "Croatian=hr", "Czech=cs",        "Danish=da",       "Dutch=nl",
        "English=en",       "Farsi=fa",         "French=fr",       "German=de",       "Greek=el",
        "Hebrew=he",        "Hindi=hi",         "Hungarian=hu",    "Indonesian=id",   "Italian=it",
        "Korean=ko",        "Latvian=lv",       "Norwegian=nb",    "Polish=pl",       "PortugueseBR=pt",
        "PortuguesePT=pt-PT", "Romanian=ro",    "Russian=ru",      "SerbianCYR=sr-Cyrl", "SerbianLAT=sr-Latn",
        "Slovak=sk",        "Spanish=es",       "Turkish=tr",      "Ukrainian=uk",    "Vietnamese=vi"};
    return codes;
}

TATLanguage* FindTranslatorLanguage(const QString& Code) {
    // Fetched before locking, because the first call fills the list and takes the same lock while
    // doing so.
    TTranslatorLanguages& languages = TranslatorLanguages();
    std::lock_guard lock(languages.Lock());
    for (const auto& language : languages.List())
        if (language->FID.compare(Code, Qt::CaseInsensitive) == 0) return language.get();
    return nullptr;
}

QString LanguageOfUIFile(const QString& FileName) {
    // Directory and last extension are dropped and case is ignored, so "German.lng" finds the row
    // "German=de" and returns "de". A name without a row falls back to English.
    const QString base = QFileInfo(FileName).completeBaseName();
    for (const QString& row : UILanguageCodes()) {
        const qsizetype eq = row.indexOf(u'=');
        if (row.left(eq).compare(base, Qt::CaseInsensitive) == 0) return row.mid(eq + 1);
    }
    return QStringLiteral("en");
}

QString GetTranslateToLanguage() {
    // An explicit setting wins, then the language of the current interface file, then English.
    const QString set = UIValues::Mail::TranslationLanguage.Get();
    if (!set.isEmpty()) return set;
    const QString code = CurrentLanguageFile.isEmpty() ? QString() : LanguageOfUIFile(CurrentLanguageFile);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

void ParseLangsJSon(const QString& JSON) {
    if (JSON.isEmpty()) return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(JSON.toUtf8(), &error);
    // A text that is no JSON (a portal page, a cut answer) is a failed
    // download: the list stays as it was.
    if (error.error != QJsonParseError::NoError) return;
    // Both resources are loaded before the lock is taken, which keeps the locked stretch short.
    const QStringList allowed = TranslatorResourceLines(ALLOWED_LANGS);
    const QStringList names = TranslatorResourceLines(LANG_NAMES);
    TTranslatorLanguages& languages = TranslatorLanguagesStorage();
    // Held from clearing to sorting, so a reader that takes the lock never sees a half-filled or
    // unsorted list.
    std::lock_guard lock(languages.Lock());
    auto& list = languages.List();
    list.clear();
    const QJsonObject translation = document.object().value(QStringLiteral("translation")).toObject();
    for (auto it = translation.constBegin(); it != translation.constEnd(); ++it) {
        if (!allowed.contains(it.key(), Qt::CaseInsensitive)) continue;
        const QJsonObject entry = it.value().toObject();
        auto language = std::make_unique<TATLanguage>();
        language->FID = it.key();
        for (const QString& line : names) {
            // Only the first equals sign separates the language's own code from its names; later
            // ones belong to the pairs. The line "de=en=German,fr=Allemand" leaves
            // "en=German,fr=Allemand" for NatNameOn.
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && line.left(eq).compare(it.key(), Qt::CaseInsensitive) == 0) {
                language->FLangNames = line.mid(eq + 1);
                break;
            }
        }
        language->FName = entry.value(QStringLiteral("name")).toString();
        language->FNatName = entry.value(QStringLiteral("nativeName")).toString();
        language->FRTL = entry.value(QStringLiteral("dir")).toString() == QLatin1String("rtl");
        list.push_back(std::move(language));
    }
    // QString's less-than compares character codes, not locale order, so native names in Latin
    // letters come before Cyrillic ones.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->FNatName < b->FNatName; });
}

QByteArray TranslatorJSON(const QJsonDocument& Document) {
    const QString text = QString::fromUtf8(Document.toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    // Non-ASCII characters only occur inside strings, so escaping each code
    // unit keeps the JSON valid.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

// --- Jobs ---------------------------------------------------------------------------

void TATJob::Launch(std::unique_ptr<TATJob> Job) {
    // Ownership travels as a raw pointer: the worker deletes the job when no handler is to be
    // called or no application object exists, otherwise the queued lambda takes it over. The
    // thread is detached, so the caller neither waits nor can join it.
    std::thread([job = Job.release()] {
        bool call = false;
        try {
            call = job->Execute();
        } catch (...) {
            call = true; // the handler still learns of the failure
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!call || !app) {
            delete job;
            return;
        }
        // Queued, so the handler runs from the event loop of the application object's thread and
        // not on the worker.
        QMetaObject::invokeMethod(
            app,
            [job] {
                // Frees the job once the handler returns or throws, so a handler must copy what it
                // needs and not keep the pointer.
                std::unique_ptr<TATJob> owned(job);
                try {
                    if (owned->FOnResult) owned->FOnResult(owned.get());
                } catch (...) {
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

TATDetectLanguageThread::TATDetectLanguageThread(TResultEvent OnResult, const QString& AText, qint64 AidMessage)
    : TATJob(std::move(OnResult), AidMessage), FText(AText) {}

void TATDetectLanguageThread::Create(TResultEvent OnResult, const QString& AText, qint64 AidMessage) {
    Launch(std::unique_ptr<TATJob>(new TATDetectLanguageThread(std::move(OnResult), AText, AidMessage)));
}

bool TATDetectLanguageThread::Execute() {
    // Returning false drops the job without calling the handler, as when offline. Returning true
    // with an empty FResult reports that nothing was detected, which covers a missing key and a
    // failed request too.
    FResult.clear();
    if (OfflineMode.load()) return false;
    if (!TranslatorHasKey()) return true;
    QStringList codes;
    try {
        QByteArray answer;
        if (TranslatorPost(QStringLiteral("/detect"), QStringLiteral("api-version=3.0"),
                           TranslatorTextsBody({FText}), false, answer)) {
            const QJsonArray elements = QJsonDocument::fromJson(answer).array();
            for (const QJsonValue& value : elements) {
                const QJsonObject element = value.toObject();
                if (element.value(QStringLiteral("isTranslationSupported")).toBool() &&
                    element.value(QStringLiteral("language")).isString())
                    codes << element.value(QStringLiteral("language")).toString();
                // Alternatives follow their main language, so a supported "de" with the supported
                // alternative "nl" gives "de,nl". Unsupported languages are left out.
                for (const QJsonValue& alt : element.value(QStringLiteral("alternatives")).toArray()) {
                    const QJsonObject a = alt.toObject();
                    if (a.value(QStringLiteral("isTranslationSupported")).toBool() &&
                        a.value(QStringLiteral("language")).isString())
                        codes << a.value(QStringLiteral("language")).toString();
                }
            }
        }
    } catch (...) {
    }
    // Codes gathered before an exception are still delivered.
    FResult = codes.join(u',');
    return true;
}

TATranslateThread::TATranslateThread(TResultEvent OnResult, const QString& AText, const QString& AFrom,
                                     const QString& ATo, bool AIsHTML, qint64 AidMessage)
    : TATJob(std::move(OnResult), AidMessage), FText(AText), FFrom(AFrom), FTo(ATo), FIsHTML(AIsHTML) {}

void TATranslateThread::Create(TResultEvent OnResult, const QString& AText, const QString& AFrom,
                               const QString& ATo, bool AIsHTML, qint64 AidMessage) {
    Launch(std::unique_ptr<TATJob>(new TATranslateThread(std::move(OnResult), AText, AFrom, ATo, AIsHTML, AidMessage)));
}

bool TATranslateThread::Execute() {
    // Stays empty on each failure path below, which is how the handler recognises a failed
    // translation.
    FResult.clear();
    if (OfflineMode.load()) return false;
    QStringList texts{FText};
    if (FIsHTML) {
        // Just the translatable pieces of the HTML are sent; FText itself is kept for
        // MergeTranslations to put the results back into.
        texts = TranslatableTexts(FText);
        if (texts.isEmpty()) {
            FResult = FText; // nothing to translate: nothing is sent
            return true;
        }
    }
    if (!TranslatorHasKey()) return true;
    const QString query = QStringLiteral("api-version=3.0&to=") + URLEncode(FTo.toUtf8()) + QStringLiteral("&from=") +
                          URLEncode(FFrom.toUtf8());
    QByteArray answer;
    if (!TranslatorPost(QStringLiteral("/translate"), query, TranslatorTextsBody(texts), true, answer)) return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.object().contains(QStringLiteral("error")))
        return true;
    const QJsonArray elements = document.array();
    // One failed element rejects the whole answer, so a partly translated text is not delivered.
    for (const QJsonValue& e : elements)
        if (e.toObject().contains(QStringLiteral("error"))) return true;
    if (!FIsHTML) {
        FResult = elements.isEmpty() ? QString() : TranslatorTextOf(elements.first());
        return true;
    }
    QStringList translations;
    for (qsizetype i = 0; i < texts.size(); ++i)
        translations << (i < elements.size() ? TranslatorTextOf(elements[i]) : QString());
    FResult = MergeTranslations(FText, translations);
    return true;
}

void TATGetSupportedLanguagesThread::Create() {
    // No job object and no handler here: the result is the updated list. The catch is needed
    // because an exception leaving a thread function terminates the program.
    std::thread([] {
        try {
            Execute();
        } catch (...) {
        }
    }).detach();
}

bool TATGetSupportedLanguagesThread::Execute() {
    if (!TranslatorHasKey()) return false;
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    if (!HTTPGetToStream(TranslatorURL(QStringLiteral("/languages"), QStringLiteral("api-version=3.0&scope=translation")),
                         stream))
        return false;
    TranslatorLanguages(); // the defaults first, so they cannot replace this answer later
    // True is returned even if the parser refuses the text and keeps the old list.
    ParseLangsJSon(QString::fromUtf8(stream.data()));
    return true;
}

void InstallTranslator() {
    // Only registers the handler; the download starts when the event fires and translation is
    // enabled.
    TDBEvents::RegisterEvent(dbeAfterOpen, &TranslatorAfterOpen);
}
