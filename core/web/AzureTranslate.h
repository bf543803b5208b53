#pragma once
// The translation client: the program-wide list of translation languages
// with their names in every user-interface language, the language that
// belongs to the user-interface language, and three background jobs
// (language list, detection, translation) against the translation service
// at [Mail] TranslatorHost with the user's key [Mail] TranslatorKey. An HTML
// body is sent as its text pieces only, in one request.

#include "core/web/HTMLTextPieces.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One translation language.
class TATLanguage {
public:
    QString FName;      // English name ("name")
    QString FID;        // the service's code, "zh-Hans"
    QString FNatName;   // its name in itself ("nativeName")
    QString FLangNames; // "code=name,..." in the user-interface languages
    bool FRTL = false;

    const QString& ID() const { return FID; }
    const QString& Name() const { return FName; }
    const QString& NatName() const { return FNatName; }
    bool RTL() const { return FRTL; }
    // The name in the user-interface language LangID; Name when there is none.
    QString NatNameOn(const QString& LangID) const;
};

// The languages, sorted by NatName in code-unit order, under their own lock:
// take Lock() while reading the list.
class TTranslatorLanguages {
public:
    std::mutex& Lock() { return FLock; }
    std::vector<std::unique_ptr<TATLanguage>>& List() { return FList; }

private:
    std::mutex FLock;
    std::vector<std::unique_ptr<TATLanguage>> FList;
};
// Built from DEFAULT_LANGS on first use.
TTranslatorLanguages& TranslatorLanguages();

// "Belarusian" -> "ru" ... (name=value rows, 35 of them).
const QStringList& UILanguageCodes();
extern const char* const ALLOWED_LANGS; // resource names
extern const char* const LANG_NAMES;
extern const char* const DEFAULT_LANGS;

// The language with that code (any case), or none. The pointer stays valid
// until the next ParseLangsJSon: use it under the list's lock.
TATLanguage* FindTranslatorLanguage(const QString& Code);
// The translation code of a user-interface language file; "en" when unknown.
QString LanguageOfUIFile(const QString& FileName);
// [Mail] TranslationLanguage, else the user-interface language's code, else "en".
QString GetTranslateToLanguage();
// Rebuilds the list from a language-list answer (a text that is no JSON
// leaves it as it was).
void ParseLangsJSon(const QString& JSON);

// The base of the jobs: each runs on a thread of its own, then its handler
// runs on the user-interface thread by a queued call and the job is deleted.
class TATJob {
public:
    using TResultEvent = std::function<void(TATJob* Sender)>;
    virtual ~TATJob() = default;
    const QString& Result() const { return FResult; }
    qint64 idMessage() const { return FidMessage; }

protected:
    TATJob(TResultEvent OnResult, qint64 AidMessage) : FOnResult(std::move(OnResult)), FidMessage(AidMessage) {}
    // Runs Execute on a detached thread; the handler is called unless
    // Execute returns false.
    static void Launch(std::unique_ptr<TATJob> Job);
    virtual bool Execute() = 0;

    TResultEvent FOnResult;
    QString FResult;
    qint64 FidMessage = 0;
};

class TATDetectLanguageThread : public TATJob {
public:
    // Starts detection; offline nothing is sent and the handler is not called.
    static void Create(TResultEvent OnResult, const QString& AText, qint64 AidMessage);

protected:
    TATDetectLanguageThread(TResultEvent OnResult, const QString& AText, qint64 AidMessage);
    bool Execute() override;
    QString FText;
};

class TATranslateThread : public TATJob {
public:
    static void Create(TResultEvent OnResult, const QString& AText, const QString& AFrom, const QString& ATo,
                       bool AIsHTML, qint64 AidMessage);
    const QString& TranslateFrom() const { return FFrom; }
    const QString& TranslateTo() const { return FTo; }

protected:
    TATranslateThread(TResultEvent OnResult, const QString& AText, const QString& AFrom, const QString& ATo,
                      bool AIsHTML, qint64 AidMessage);
    bool Execute() override;
    QString FText;
    QString FFrom;
    QString FTo;
    bool FIsHTML = false;
};

class TATGetSupportedLanguagesThread {
public:
    // Refreshes TranslatorLanguages from the service; a failure leaves it.
    static void Create();
    // The work itself, on the calling thread (tests).
    static bool Execute();
};

// JSON as the requests carry it: compact, every non-ASCII code unit "\uXXXX".
QByteArray TranslatorJSON(const class QJsonDocument& Document);

// Start-up: on every database open, when translation is on, the language
// list is refreshed.
void InstallTranslator();
