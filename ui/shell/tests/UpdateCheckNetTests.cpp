// The new-version check against an update service on loopback HTTPS: the
// rollout, the version tags, the translated history, the trimmed history,
// the failure counter and the bounded host-name lookup.

#include "core/utils/LangText.h"
#include "core/web/HTTPClient.h"
#include "core/web/WebFunctions.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/shell/UpdateCheck.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::HttpServer;
using vexatest::TlsIdentity;

// The service's pages by path; a path not there answers 404.
struct UpdateService {
    // The order of these members matters, since they are built from top to bottom. The identity
    // needs the folder's path, and the server needs the identity and answers from the pages under
    // the lock. Destruction runs the other way, so the server goes first, while all that its
    // handler uses still exists.
    vexatest::TempFolder Folder;
    TlsIdentity Identity = TlsIdentity::Make(Folder.Path());
    std::map<QByteArray, QByteArray> Pages;
    // Guards Pages, which the server's handler reads while a test may be replacing a page.
    std::mutex Lock;
    HttpServer Server{Identity, [this](const HttpRequest& Request) {
                          std::lock_guard<std::mutex> guard(Lock);
                          const auto it = Pages.find(Request.Path());
                          if (it == Pages.end()) return HttpResponse{404, {}, "missing"};
                          return HttpResponse::Text(it->second, "text/html");
                      }};
    // Adds a page or replaces the one at that path, so a test can change the service's answer
    // between two checks.
    void Set(const QByteArray& Path, const QByteArray& Body) {
        std::lock_guard<std::mutex> guard(Lock);
        Pages[Path] = Body;
    }
    // The port is asked from the running server, so the tests need no fixed number.
    QString Host() const { return QStringLiteral("https://localhost:%1").arg(Server.Port()); }
    QString URL(const char* Path) const { return Host() + QString::fromLatin1(Path); }
};

// Builds a page with the tags that the check reads. The "&amp;" in the first address lets a test
// see that it is decoded. Extra goes in before the closing tag, for tags that only some tests
// need. The three texts are filled in by one call of arg, so a percent sign followed by a digit
// inside one of them is not replaced again.
QByteArray UpdatePage(const QString& Version, const QString& History, const QString& Extra = QString()) {
    return (QStringLiteral("<html><Program_Version2>%1</Program_Version2><Update_File_History>%2</Update_File_History>"
                           "<Update_File>https://example.invalid/setup.exe?a=1&amp;b=2</Update_File>"
                           "<Update_File_Portable>https://example.invalid/portable.zip</Update_File_Portable>%3</html>")
                .arg(Version, History, Extra))
        .toUtf8();
}

// The first line holds a size, and the versions follow with the newest first. For a program at
// 26.7.1 the blocks of 26.8.0 and 26.7.2 are news; that of 26.7.1 and all below it are to be cut.
const QByteArray UpdateHistory = "<!--640x480-->\n"
                                 "<!--26.8.0-->\n<p>New in 26.8.0</p>\n"
                                 "<!--26.7.2-->\n<p>New in 26.7.2</p>\n"
                                 "<!--26.7.1-->\n<p>What you have</p>\n"
                                 "<!--26.7.0-->\n<p>Older</p>\n";

// One check's context with recording callbacks.
struct UpdateRun {
    TUpdateCheckContext Context;
    // A starting value different from Today: a completed check moves it to 46000, while 40000
    // afterwards means that the check did not count as done.
    int LastCheck = 40000;
    int CheckError = 0;
    // The optional tells "no notice was shown" from a notice with an empty history.
    std::optional<QString> NoticeHistory;
    QString NoticeURL;
    QStringList Errors;
    QStringList Opened;
    // The context points to fields of this object and its callbacks capture this, so a run has to
    // stay where it was made. The service is captured by reference and must outlive the run.
    explicit UpdateRun(const UpdateService& Service) {
        Context.UpdateHost = Service.Host();
        Context.WebsiteURL = QStringLiteral("https://site.invalid/");
        Context.RunningVersion = QStringLiteral("26.7.1");
        Context.RunningBuild = 100;
        Context.LastCheck = &LastCheck;
        Context.CheckError = &CheckError;
        Context.Today = 46000;
        // With this draw a page limited to fewer than 100 percent would offer nothing to an
        // automatic check; a page without the tag counts as 100 and passes.
        Context.Random = [] { return 99; };
        // The client has to be told the test's own certificate authority, or the connection to the
        // local server would be refused.
        Context.SetupClient = [&Service](THTTPClient& Client) { Client.CAFile = Service.Identity.CAFile; };
        Context.ShowNotice = [this](const QString& History, const QString& URL) {
            NoticeHistory = History;
            NoticeURL = URL;
        };
        Context.ShowErrorBox = [this](const QString& Text) { Errors << Text; };
        Context.OpenLink = [this](const QString& URL) { Opened << URL; };
    }
};

class UpdateCheckNet : public ::testing::Test {
protected:
    void SetUp() override { SetLangTexts({{2619, QStringLiteral("The update service failed")}}); }
    // The two host resolvers and the texts are shared by the whole program, so a slow or failing
    // resolver from one test would reach the next one.
    void TearDown() override {
        THTTPClient::SetHostResolver({});
        SetHostResolverForTesting({});
        ClearLangTexts();
    }
    UpdateService Service;
};

} // namespace

TEST_F(UpdateCheckNet, offersNewerVersionsWithTrimmedHistoryAndDownloadPage) {
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm")));
    Service.Set("/history.htm", UpdateHistory);
    UpdateRun run(Service);
    // True covers both an offered version and a check that failed, as the tests of failures show.
    // False means that the check was completed and had nothing to offer. The notice is therefore
    // checked separately.
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    ASSERT_TRUE(run.NoticeHistory.has_value());
    // The text is cut at the marker of the running version 26.7.1, and the size line at the top is
    // kept. Line ends have become "\r\n", with none after the last line.
    EXPECT_EQ(*run.NoticeHistory, QStringLiteral("<!--640x480-->\r\n<!--26.8.0-->\r\n<p>New in 26.8.0</p>\r\n"
                                                 "<!--26.7.2-->\r\n<p>New in 26.7.2</p>"));
    // "&amp;" became "&"; only the download address is offered.
    EXPECT_EQ(run.NoticeURL, QStringLiteral("https://example.invalid/setup.exe?a=1&b=2"));
    EXPECT_EQ(run.LastCheck, 46000);
    EXPECT_EQ(run.CheckError, 0);

    // The same page is read again; the flag alone decides which of its two download addresses is
    // offered.
    run.Context.Portable = true;
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    EXPECT_EQ(run.NoticeURL, QStringLiteral("https://example.invalid/portable.zip"));
}

TEST_F(UpdateCheckNet, rolloutBindsOnlyAutomaticChecks) {
    Service.Set("/history.htm", UpdateHistory);
    struct Case {
        const char* Percent;
        int Draw;
        bool Automatic;
    };
    // The draw must be below the percentage: at 50, a draw of 49 is in and 50 is out. At 0 even
    // the lowest draw is out, and at 100 a draw of 99 is in. Text that is no number counts as 100,
    // so a damaged tag does not hold the version back.
    const Case cases[] = {{"0", 0, false}, {"abc", 99, true}, {"50", 49, true}, {"50", 50, false}, {"100", 99, true}};
    for (const Case& c : cases) {
        Service.Set("/vexa_pro.htm",
                    UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm"),
                               QStringLiteral("<Rollout_Percent>%1</Rollout_Percent>").arg(QLatin1String(c.Percent))));
        UpdateRun automatic(Service);
        automatic.Context.Random = [draw = c.Draw] { return draw; };
        EXPECT_EQ(RunUpdateCheck(automatic.Context, false), c.Automatic) << c.Percent;
        EXPECT_EQ(automatic.NoticeHistory.has_value(), c.Automatic) << c.Percent;
        // Help ignores the rollout.
        UpdateRun asked(Service);
        asked.Context.Random = [draw = c.Draw] { return draw; };
        EXPECT_TRUE(RunUpdateCheck(asked.Context, true)) << c.Percent;
        EXPECT_TRUE(asked.NoticeHistory.has_value()) << c.Percent;
    }
}

TEST_F(UpdateCheckNet, emptyVersion2FallsBackAndPagesWithoutTagsOfferNothing) {
    Service.Set("/history.htm", UpdateHistory);
    // The newer tag is present but empty, so the version has to come from Program_Version. The
    // page names no download address, and the notice is shown all the same.
    Service.Set("/vexa_pro.htm", "<Program_Version2></Program_Version2><Program_Version>26.8.0</Program_Version>"
                                 "<Update_File_History>" + Service.URL("/history.htm").toUtf8() +
                                     "</Update_File_History>");
    UpdateRun fallback(Service);
    EXPECT_TRUE(RunUpdateCheck(fallback.Context, true));
    EXPECT_TRUE(fallback.NoticeHistory.has_value());

    // The two bytes at the end are not valid UTF-8 and must not upset the reading. A page without
    // a version counts as a completed check with nothing to offer, so the date of the last check
    // moves on.
    Service.Set("/vexa_pro.htm", "<html>nothing here \xff\xfe</html>");
    UpdateRun none(Service);
    EXPECT_FALSE(RunUpdateCheck(none.Context, true));
    EXPECT_FALSE(none.NoticeHistory.has_value());
    EXPECT_EQ(none.LastCheck, 46000);
}

TEST_F(UpdateCheckNet, historyWhoseFirstMarkerIsTheRunningVersionOffersNothing) {
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm")));
    // The page announces 26.8.0, but the history begins with the running version. Cutting at that
    // marker leaves no news, so nothing is offered, and this is not treated as an error.
    Service.Set("/history.htm", "<!--700x500-->\n<!--26.7.1-->\n<p>What you have</p>\n");
    UpdateRun run(Service);
    EXPECT_FALSE(RunUpdateCheck(run.Context, true));
    EXPECT_FALSE(run.NoticeHistory.has_value());
    EXPECT_TRUE(run.Errors.isEmpty());
}

TEST_F(UpdateCheckNet, betaChannelAndTranslatedHistoryPages) {
    Service.Set("/beta/vexa_pro_beta.htm",
                UpdatePage(QStringLiteral("26.8.0 Beta1"), Service.URL("/history.htm"),
                           QStringLiteral("<Languages>de,fr</Languages>")));
    // Only the German history exists at this point. A request for the plain address would get a
    // 404 and show up as an error.
    Service.Set("/history_de.htm", UpdateHistory);
    UpdateRun german(Service);
    german.Context.BetaChannel = true;
    german.Context.LanguageWebCode = QStringLiteral("de");
    EXPECT_TRUE(RunUpdateCheck(german.Context, true));
    EXPECT_TRUE(german.NoticeHistory.has_value());
    EXPECT_TRUE(german.Errors.isEmpty());

    // The beta flag is off in this run, so the regular page is read. Its list of languages is
    // empty, and the plain history must be fetched although the German one is still there to be
    // served.
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm"),
                                            QStringLiteral("<Languages></Languages>")));
    Service.Set("/history.htm", UpdateHistory);
    UpdateRun plain(Service);
    plain.Context.LanguageWebCode = QStringLiteral("de");
    EXPECT_TRUE(RunUpdateCheck(plain.Context, true));
    const auto requests = Service.Server.Requests();
    EXPECT_EQ(requests.back().Path(), QByteArray("/history.htm"));
}

TEST_F(UpdateCheckNet, thirdAutomaticFailureReportsOpensDownloadPageAndRestartsCount) {
    // Missing page (404), an oversized page and a missing history: three failures.
    UpdateRun run(Service);
    // An automatic failure returns true and is merely counted at first; no box appears for the
    // first two.
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    EXPECT_EQ(run.CheckError, 1);
    // Ten bytes above the limit, so the page is rejected for its length before its content could
    // matter.
    Service.Set("/vexa_pro.htm", QByteArray(UpdatePageLimit + 10, 'x'));
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    EXPECT_EQ(run.CheckError, 2);
    EXPECT_TRUE(run.Errors.isEmpty());
    // The page itself is in order this time, but the history it names answers 404. That counts as
    // a failure of the same kind.
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/gone.htm")));
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    // The third failure shows the box, opens the download page on the website and starts the count
    // again from 0. The date of the last check stays at 40000, since none of the three was
    // completed.
    EXPECT_EQ(run.CheckError, 0);
    EXPECT_EQ(run.Errors, QStringList{QStringLiteral("The update service failed")});
    EXPECT_EQ(run.Opened, QStringList{QStringLiteral("https://site.invalid/get-vexa")});
    EXPECT_EQ(run.LastCheck, 40000);
    EXPECT_FALSE(run.NoticeHistory.has_value());

    // Asked by the user: the error itself is shown, the counter untouched.
    UpdateRun asked(Service);
    EXPECT_TRUE(RunUpdateCheck(asked.Context, true));
    EXPECT_EQ(asked.Errors.size(), 1);
    EXPECT_EQ(asked.CheckError, 0);
}

TEST_F(UpdateCheckNet, automaticCheckGivesUpOnASilentServiceAfterItsReadTimeOut) {
    // The server uses the same identity as the regular service, so the connection itself succeeds
    // and the check fails on the wait alone. It would offer 27.0.0 after three seconds; the
    // time-out of an automatic check has to run out before that.
    vexatest::HttpServer silent(Service.Identity, [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text("<Program_Version2>27.0.0</Program_Version2>");
        r.StallBeforeMs = 3000;
        return r;
    });
    UpdateRun run(Service);
    run.Context.UpdateHost = QStringLiteral("https://localhost:%1").arg(silent.Port());
    EXPECT_TRUE(RunUpdateCheck(run.Context, false));
    // A service that cannot be reached says nothing about itself: not counted.
    EXPECT_EQ(run.CheckError, 0);
    EXPECT_TRUE(run.Errors.isEmpty());
    EXPECT_FALSE(run.NoticeHistory.has_value());
}

// Offline, every start runs the automatic check: it must not end in the
// "could not check three times" box, which only a service that answers
// wrongly earns. The user's own check still says what went wrong.
TEST_F(UpdateCheckNet, automaticChecksThatCannotReachTheServiceSayNothing) {
    quint16 closedPort = 0;
    {
        // Listening without a port number gets a free one from the system. The socket closes at
        // the end of this block, so a connection to that port is then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    struct TCase {
        const char* Name;
        QString Host;
        bool Resolves;
    };
    const TCase cases[] = {
        {"no name service", QStringLiteral("https://updates.invalid"), false},
        {"connection refused", QStringLiteral("https://127.0.0.1:%1").arg(closedPort), true},
    };
    for (const TCase& c : cases) {
        // An empty resolver brings back the usual lookup, while one that answers with an empty
        // text plays a name service that knows no address.
        if (c.Resolves)
            THTTPClient::SetHostResolver({});
        else
            THTTPClient::SetHostResolver([](const QString&) { return QString(); });
        UpdateRun run(Service);
        run.Context.UpdateHost = c.Host;
        // One short of the third failure: if a single one of the three starts below were counted,
        // the box would appear and the count would go back to 0.
        run.CheckError = 2;
        for (int start = 0; start < 3; ++start) EXPECT_TRUE(RunUpdateCheck(run.Context, false)) << c.Name;
        EXPECT_TRUE(run.Errors.isEmpty()) << c.Name;
        EXPECT_TRUE(run.Opened.isEmpty()) << c.Name;
        EXPECT_EQ(run.CheckError, 2) << c.Name;
        EXPECT_EQ(run.LastCheck, 40000) << c.Name;

        UpdateRun asked(Service);
        asked.Context.UpdateHost = c.Host;
        // A check the user asked for shows its error at once, but does not open the download page
        // as the third counted failure would.
        EXPECT_TRUE(RunUpdateCheck(asked.Context, true));
        EXPECT_EQ(asked.Errors.size(), 1) << c.Name;
        EXPECT_TRUE(asked.Opened.isEmpty()) << c.Name;
    }
}

TEST_F(UpdateCheckNet, slowNameServiceGivesNoInternetConnectionAfterFiveSeconds) {
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm")));
    // The answer comes a second after the five-second bound. It is a valid address, so a check
    // that kept waiting would succeed and show no error.
    SetHostResolverForTesting([](const QByteArray&) {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        return QStringLiteral("127.0.0.1");
    });
    // The client is sent through ResolveHostAddress, which holds the time bound and in turn asks
    // the slow resolver set above.
    THTTPClient::SetHostResolver([](const QString& Host) { return ResolveHostAddress(Host); });
    UpdateRun run(Service);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(RunUpdateCheck(run.Context, true));
    // The answer would come after six seconds and say the check worked:
    // the error shows the check gave up before it.
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_EQ(run.Errors, QStringList{QStringLiteral("No internet connection")});
    EXPECT_EQ(Service.Server.RequestCount(), 0);

    // A name service that answers: the answer is pinned and the check runs.
    SetHostResolverForTesting([](const QByteArray&) { return QStringLiteral("127.0.0.1"); });
    Service.Set("/history.htm", UpdateHistory);
    UpdateRun answered(Service);
    EXPECT_TRUE(RunUpdateCheck(answered.Context, true));
    EXPECT_TRUE(answered.NoticeHistory.has_value());
}

TEST(UpdateCheckText, tagsRolloutLanguagesAndHistoryMarkers) {
    // The first pair wins. A tag that is not closed, or whose closing part comes before the
    // opening one, gives an empty text.
    EXPECT_EQ(ExtractTag(QStringLiteral("<a>1</a><a>2</a>"), QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(ExtractTag(QStringLiteral("<a>1"), QStringLiteral("a")), QString());
    EXPECT_EQ(ExtractTag(QStringLiteral("x</a><a>"), QStringLiteral("a")), QString());
    // A missing tag and one that is no number both mean everybody. Spaces around a number are
    // ignored.
    EXPECT_EQ(RolloutPercent(QStringLiteral("")), 100);
    EXPECT_EQ(RolloutPercent(QStringLiteral("<Rollout_Percent>abc</Rollout_Percent>")), 100);
    EXPECT_EQ(RolloutPercent(QStringLiteral("<Rollout_Percent> 30 </Rollout_Percent>")), 30);
    // The language is in the list, so "_de" goes in before the file's extension. Italian in the
    // next check is not listed, and the address stays as it is.
    EXPECT_EQ(LocalizedHistoryURL(QStringLiteral("https://h.invalid/a/history.htm"), QStringLiteral("de"),
                                  QStringLiteral("de,fr")),
              QStringLiteral("https://h.invalid/a/history_de.htm"));
    EXPECT_EQ(LocalizedHistoryURL(QStringLiteral("https://h.invalid/history.htm"), QStringLiteral("it"),
                                  QStringLiteral("de,fr")),
              QStringLiteral("https://h.invalid/history.htm"));
    // A positive result means newer than the running version; here that holds for 27.0.0 alone.
    const auto compare = [](const QString& V) { return V == QStringLiteral("27.0.0") ? 1 : -1; };
    // No markers: nothing newer; a marker without "-->" still reads its version.
    QStringList none{QStringLiteral("<!--1x1-->"), QStringLiteral("text")};
    EXPECT_FALSE(TrimVersionHistory(none, compare));
    // Its last three characters are dropped as if they were "-->".
    QStringList open{QStringLiteral("first"), QStringLiteral("  <!--27.0.0xyz"), QStringLiteral("body")};
    EXPECT_TRUE(TrimVersionHistory(open, compare));
    // Here the three dropped characters are ".0x", which leaves 27.0. The comparison does not take
    // that for newer, so the list is cut from this marker on and only the first line remains.
    QStringList cut{QStringLiteral("first"), QStringLiteral("<!--27.0.0x"), QStringLiteral("body")};
    EXPECT_FALSE(TrimVersionHistory(cut, compare));
    EXPECT_EQ(cut.size(), 1);
    QStringList closed{QStringLiteral("first"), QStringLiteral("<!--27.0.0-->"), QStringLiteral("body"),
                       QStringLiteral("<!--26.0.0-->"), QStringLiteral("old")};
    EXPECT_TRUE(TrimVersionHistory(closed, compare));
    // The first line, the marker of 27.0.0 and its body stay; the list is cut from the marker of
    // 26.0.0 on.
    EXPECT_EQ(closed.size(), 3);
}

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/MainForm.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

TEST_F(UpdateCheckNet, helpCheckOfAnUpToDateProgramSaysSo) {
    Service.Set("/vexa_pro.htm", UpdatePage(QStringLiteral("26.8.0"), Service.URL("/history.htm")));
    Service.Set("/history.htm", "<!--700x500-->\n<!--26.7.1-->\n<p>What you have</p>\n");
    SetLangTexts({{2614, QStringLiteral("Up to date")}, {83, QStringLiteral("Information")}});
    ResetShellStateForTesting();
    const QString savedCA = THTTPClient::DefaultCAFile();
    // The form makes its own context, so the test cannot hand it a client set up for the local
    // server. The certificate authority and the host are set through shared defaults instead, and
    // both are put back at the end.
    THTTPClient::SetDefaultCAFile(Service.Identity.CAFile);
    const QString savedHost = TMainForm::FUpdateHost;
    TMainForm::FUpdateHost = Service.Host();
    // Turns the beta channel off, so the regular page set above is the one asked for.
    Settings::Update::Channel = false;
    {
        // The form lives in a block of its own and is gone before the shared defaults and settings
        // are restored.
        TMainForm form;
        TPromptAnswerer answers;
        form.HelpNewVerMIClick();
        QStringList texts;
        for (const auto& call : answers.Calls()) texts << call.Text;
        EXPECT_TRUE(texts.contains(QStringLiteral("Up to date"))) << texts.join(u'|').toStdString();
    }
    // One request for the page and one for its history: the answer "Up to date" comes from reading
    // both and not from a check that stopped early.
    EXPECT_EQ(Service.Server.RequestCount(), 2);
    EXPECT_EQ(Settings::Update::CheckError.Get(), 0);
    TMainForm::FUpdateHost = savedHost;
    THTTPClient::SetDefaultCAFile(savedCA);
    Settings::Update::LastCheck.Reset();
    Settings::Update::Channel.Reset();
}
