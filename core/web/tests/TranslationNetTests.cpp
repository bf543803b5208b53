/*
 * Runs the translator's web jobs against a loopback TLS server and checks both what they send and
 * what they hand back. The fixture points the process-wide translator settings at that server,
 * whose default handler answers with whatever FAnswer holds when a request comes in. A test
 * therefore sets FAnswer, runs a job and then reads the recorded requests. Jobs run either through
 * Create, with the handler awaited in ProcessUntil, or directly on the test's thread through
 * Execute. Because settings, offline flag and language list outlive a test, the tear-down puts
 * them back.
 */
#include "core/db/DBEvents.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UIValues.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTTPClient.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;

// Set as the translator key before each test and expected back unchanged in the key header of the
// detection request.
const QString Key = QStringLiteral("0123456789abcdef0123456789abcdef");

// The jobs' protected work, run on the test's thread.
class TestTranslate : public TATranslateThread {
public:
    // The first argument stays empty because these tests read Execute's return value and Result()
    // directly and wait for no handler.
    TestTranslate(const QString& text, bool html)
        : TATranslateThread({}, text, QStringLiteral("en"), QStringLiteral("de"), html, 1) {}
    using TATranslateThread::Execute;
};

class TestDetect : public TATDetectLanguageThread {
public:
    explicit TestDetect(const QString& text) : TATDetectLanguageThread({}, text, 1) {}
    using TATDetectLanguageThread::Execute;
};

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
        // The server's certificate comes from the identity made for this test, so the client has
        // to be given that identity's CA file before any job connects.
        THTTPClient::SetDefaultCAFile(FIdentity.CAFile);
        Settings::Mail::TranslatorHost.Set(QStringLiteral("127.0.0.1:%1").arg(FServer.Port()));
        Settings::Mail::TranslatorKey.Set(Key);
    }
    void TearDown() override {
        OfflineMode = false;
        THTTPClient::SetDefaultCAFile(QString());
        Settings::Mail::TranslatorHost.Reset();
        Settings::Mail::TranslatorKey.Reset();
        UIValues::Proxy::Type.Reset();
        // One test replaces the shared list with German alone. Without this reload, later tests in
        // the same process would start from that single entry.
        ParseLangsJSon(LoadResourceText(QString::fromLatin1(DEFAULT_LANGS)));
    }
    // The job through its real start, waiting for its handler.
    std::optional<QString> Translate(const QString& text, bool html) {
        // Unset means the handler has not run yet. That must stay distinct from an empty string,
        // which is what a failed job delivers.
        std::optional<QString> result;
        TATranslateThread::Create(
            [&](TATJob* sender) {
                auto* job = dynamic_cast<TATranslateThread*>(sender);
                EXPECT_NE(job, nullptr);
                EXPECT_EQ(job->idMessage(), 77);
                EXPECT_EQ(job->TranslateFrom(), QStringLiteral("en"));
                EXPECT_EQ(job->TranslateTo(), QStringLiteral("de"));
                result = sender->Result();
            },
            text, QStringLiteral("en"), QStringLiteral("de"), html, 77);
        EXPECT_TRUE(vexatest::ProcessUntil([&] { return result.has_value(); }));
        return result;
    }
    // The order of these members matters: the identity is made in the folder, and the server needs
    // the identity. Destruction runs in reverse, so the server goes before the answer its handler
    // reads and before the folder.
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
    QByteArray FAnswer;
    HttpServer FServer{FIdentity, [this](const HttpRequest&) { return HttpResponse::Text(FAnswer, "application/json"); }};
};

TEST_F(TranslationTest, detectionSendsTheTextAndGathersSupportedCodes) {
    // "de" and "nl" are marked as supported. "xx" drops out because its flag is false, and the
    // last alternative because its language is a number, not a string, so "de,nl" remains.
    FAnswer = R"([{"language":"de","score":1.0,"isTranslationSupported":true,"alternatives":[)"
              R"({"language":"nl","isTranslationSupported":true},{"language":"xx","isTranslationSupported":false},)"
              R"({"language":5,"isTranslationSupported":true}]}])";
    std::optional<QString> result;
    TATDetectLanguageThread::Create([&](TATJob* sender) { result = sender->Result(); },
                                    QStringLiteral("Gr\u00fc\u00dfe aus Berlin"), 5);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("de,nl"));
    const HttpRequest r = FServer.Requests().at(0);
    EXPECT_EQ(r.Method, QByteArray("POST"));
    EXPECT_EQ(r.Path(), QByteArray("/detect"));
    EXPECT_EQ(r.Query(), QByteArray("api-version=3.0"));
    EXPECT_EQ(r.Header("Ocp-Apim-Subscription-Key"), Key.toLatin1());
    EXPECT_EQ(r.Header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    // In a raw literal the backslashes are real characters: each umlaut or sharp s is expected on
    // the wire as a six-character escape with upper-case hex digits.
    EXPECT_EQ(r.Body, QByteArray(R"([{"Text":"Gr\u00FC\u00DFe aus Berlin"}])"));
}

TEST_F(TranslationTest, detectionOfAnUnsupportedLanguageGivesOnlySupportedAlternatives) {
    // The main language is refused, but its alternatives are still looked at, so the result is
    // "fr" and not empty.
    FAnswer = R"([{"language":"xx","isTranslationSupported":false,"alternatives":[{"language":"fr","isTranslationSupported":true}]}])";
    TestDetect job(QStringLiteral("text"));
    EXPECT_TRUE(job.Execute());
    EXPECT_EQ(job.Result(), QStringLiteral("fr"));
    FAnswer = "<html>not json</html>";
    TestDetect bad(QStringLiteral("text"));
    // Execute returns true although the answer is no JSON. Its return value therefore does not
    // tell whether a language was found; only Result() does.
    EXPECT_TRUE(bad.Execute());
    EXPECT_EQ(bad.Result(), QString());
}

TEST_F(TranslationTest, plainTextTranslation) {
    FAnswer = R"([{"translations":[{"text":"Hallo Welt","to":"de"}]}])";
    // Translate() returns an optional, and an unset one never equals a QString. A job whose
    // handler did not run thus fails here, even in the tests that expect an empty string.
    EXPECT_EQ(Translate(QStringLiteral("Hello world"), false), QStringLiteral("Hallo Welt"));
    const HttpRequest r = FServer.Requests().at(0);
    EXPECT_EQ(r.Path(), QByteArray("/translate"));
    // Compared as one string, so the order of the parameters is part of what is checked.
    EXPECT_EQ(r.Query(), QByteArray("api-version=3.0&to=de&from=en"));
    EXPECT_EQ(r.Header("Accept"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_EQ(r.Body, QByteArray(R"([{"Text":"Hello world"}])"));
}

TEST_F(TranslationTest, htmlGoesAsItsPiecesInOneRequestAndComesBackMerged) {
    // Answers belong to the pieces by position. The first is used as it is, the second has its
    // angle brackets escaped so that it can't become a tag, and the third is empty, which leaves
    // "three" in the source language.
    FAnswer = R"([{"translations":[{"text":"Hallo"}]},{"translations":[{"text":"<Welt>"}]},{"translations":[]}])";
    const QString html = QStringLiteral("<p class=\"x\">Hello <b>world</b> <i>three</i></p><script>no</script>");
    EXPECT_EQ(Translate(html, true),
              QStringLiteral("<p class=\"x\">Hallo <b>&lt;Welt&gt;</b> <i>three</i></p><script>no</script>"));
    ASSERT_EQ(FServer.RequestCount(), 1);
    EXPECT_EQ(FServer.Requests().at(0).Body, QByteArray(R"([{"Text":"Hello"},{"Text":"world"},{"Text":"three"}])"));
}

TEST_F(TranslationTest, htmlWithoutTextIsGivenBackUnchangedWithoutARequest) {
    // "12" holds no letter and the rest is markup or comment, so there is no piece to send. The
    // handler must still be called, with the input as its result, or Translate() would report a
    // failure.
    const QString html = QStringLiteral("<p><img src=\"a.png\"> 12 </p><!-- note -->");
    EXPECT_EQ(Translate(html, true), html);
    EXPECT_EQ(FServer.RequestCount(), 0);
}

TEST_F(TranslationTest, failuresGiveAnEmptyResult) {
    // The bodies fail at different depths: an object where an array is expected, an element
    // without translations, text that is no JSON, and a translations value that is a string
    // instead of an array.
    const QByteArray answers[] = {R"({"error":{"code":401000,"message":"bad key"}})",
                                  R"([{"error":{"code":1}}])", "not json", R"([{"translations":"wrong"}])"};
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.constData());
        FAnswer = answer;
        EXPECT_EQ(Translate(QStringLiteral("Hello"), false), QString());
    }
    // This body alone would translate to "x", so the empty result can only come from status 500.
    FServer.SetHandler([](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text(R"([{"translations":[{"text":"x"}]}])");
        r.Status = 500;
        return r;
    });
    EXPECT_EQ(Translate(QStringLiteral("Hello"), false), QString());
}

TEST_F(TranslationTest, offlineSendsNothingAndCallsNoHandler) {
    OfflineMode = true;
    // Translate() can't be used here, since it expects its handler to be called; the false result
    // of Execute is checked instead.
    TestTranslate translate(QStringLiteral("Hello"), false);
    EXPECT_FALSE(translate.Execute());
    TestDetect detect(QStringLiteral("Hello"));
    EXPECT_FALSE(detect.Execute());
    EXPECT_FALSE(TATGetSupportedLanguagesThread::Execute());
    EXPECT_EQ(FServer.RequestCount(), 0);
}

TEST_F(TranslationTest, withoutAKeyNothingIsSentAndTheHandlersGetNothing) {
    // A key of blanks counts as no key. Unlike the offline case, the translation and detection
    // handlers are still called, with an empty result.
    Settings::Mail::TranslatorKey.Set(QStringLiteral("  "));
    EXPECT_EQ(Translate(QStringLiteral("Hello"), false), QString());
    std::optional<QString> detected;
    TATDetectLanguageThread::Create([&](TATJob* sender) { detected = sender->Result(); }, QStringLiteral("Hello"), 1);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return detected.has_value(); }));
    EXPECT_EQ(*detected, QString());
    // The list request carries no key header, yet it isn't made either while the key is blank.
    EXPECT_FALSE(TATGetSupportedLanguagesThread::Execute());
    EXPECT_EQ(FServer.RequestCount(), 0);
}

TEST_F(TranslationTest, theLanguageListReplacesTheDefaultsWithAllowedCodes) {
    // "tlh-Latn" is not an allowed code, so of the two entries only German reaches the list.
    FAnswer = R"({"translation":{"de":{"name":"German","nativeName":"Deutsch","dir":"ltr"},)"
              R"("tlh-Latn":{"name":"Klingon","nativeName":"Klingon","dir":"ltr"}}})";
    ASSERT_TRUE(TATGetSupportedLanguagesThread::Execute());
    const HttpRequest r = FServer.Requests().at(0);
    EXPECT_EQ(r.Method, QByteArray("GET"));
    EXPECT_EQ(r.Path(), QByteArray("/languages"));
    EXPECT_EQ(r.Query(), QByteArray("api-version=3.0&scope=translation"));
    EXPECT_TRUE(r.Header("Ocp-Apim-Subscription-Key").isEmpty());
    {
        // The list is read under its lock, and the braces release it before the next Execute and
        // lookup.
        std::lock_guard lock(TranslatorLanguages().Lock());
        ASSERT_EQ(TranslatorLanguages().List().size(), 1u);
        // The Spanish name does not occur in the answer above, so it has to come from the
        // program's own name table.
        EXPECT_EQ(TranslatorLanguages().List()[0]->NatNameOn(QStringLiteral("es")), QStringLiteral("alem\u00e1n"));
    }
    // A failed download leaves the list as it was.
    FServer.SetHandler([](const HttpRequest&) {
        HttpResponse r;
        r.Status = 503;
        return r;
    });
    EXPECT_FALSE(TATGetSupportedLanguagesThread::Execute());
    EXPECT_NE(FindTranslatorLanguage(QStringLiteral("de")), nullptr);
}

} // namespace

namespace {

TEST_F(TranslationTest, everyDatabaseOpenRefreshesTheListWhenTranslationIsOn) {
    InstallTranslator();
    UIValues::Mail::TranslationEnabled = false;
    // With translation switched off this event should ask for nothing; the same event is raised
    // again below with it switched on.
    TDBEvents::DoEvent(dbeAfterOpen);
    UIValues::Mail::TranslationEnabled = true;
    TDBEvents::DoEvent(dbeAfterOpen);
    // The event hands back no result to wait for, so the test waits until the server has seen the
    // request.
    ASSERT_TRUE(FServer.WaitForRequests(1));
    EXPECT_EQ(FServer.Requests().at(0).Path(), QByteArray("/languages"));
    // The fixture's tear-down does not cover this setting, so the test resets it itself.
    UIValues::Mail::TranslationEnabled.Reset();
}

} // namespace
