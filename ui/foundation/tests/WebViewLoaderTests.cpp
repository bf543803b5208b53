// The browser engine's loader where the engine cannot start: no view, the
// reason kept and written to the log once, no second try.
#include "core/settings/ActionLog.h"
#include "testing/TestSupport.h"
#include "ui/foundation/WebView.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(WebViewLoader, anEngineThatCannotStartGivesNoViewAndSaysWhyOnce) {
    vexatest::TempFolder folder;
    const QString missing = folder.Path() + QStringLiteral("/libvexa_webview.so");
    SetWebViewModule(missing);
    EXPECT_EQ(CreateWebView(nullptr), nullptr);
    const QString why = WebViewFailure();
    const bool sandboxRefused = geteuid() == 0 && qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 0 &&
                                !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
    // As root Chromium would end the process; the loader stops before it.
    if (sandboxRefused) EXPECT_TRUE(why.contains(QLatin1String("root"))) << why.toStdString();
    else EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Web view: the browser engine is not used")))
        << ActionLogText().toStdString();
    EXPECT_FALSE(WebViewAvailable());
    EXPECT_EQ(CreateWebView(nullptr), nullptr);
    EXPECT_EQ(WebViewFailure(), why);
}

} // namespace
