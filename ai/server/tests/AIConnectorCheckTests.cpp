// The connector's version and place check, and the tool registry.
#include "ai/server/AIConnectorCheck.h"
#include "ai/server/AIToolRegistry.h"
#include "ai/server/ArgumentException.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using vexatest::TempFolder;

TEST(AIConnectorCheck, comparesVersionsWithTheMinimum) {
    const struct {
        const char* Version;
        const char* Place;
        const char* Minimum;
        TAIConnectorState State;
        const char* Normal;
        const char* NormalMinimum;
        // A known place is kept as it came; an unknown one such as "somewhere" is replaced by an
        // empty text.
        const char* KeptPlace;
    } Cases[] = {
        {"1.2.3", "other", "1.2.3", acsCurrent, "1.2.3", "1.2.3", "other"},
        {"1.10.0", "", "1.9.9", acsCurrent, "1.10.0", "1.9.9", ""},
        {"1.9.9", "vexa_folder", "1.10.0", acsProcessOld, "1.9.9", "1.10.0", "vexa_folder"},
        {"2.0.0", "", "1.99.99", acsCurrent, "2.0.0", "1.99.99", ""},
        {"01.2.3", "", "1.2.3", acsCurrent, "1.2.3", "1.2.3", ""},
        {"1.2", "", "1.2.3", acsUnknownOld, "", "1.2.3", ""},
        {"1.2.3.4", "", "1.2.3", acsUnknownOld, "1.2.3.4", "1.2.3", ""},
        {"", "", "1.2.3", acsUnknownOld, "", "1.2.3", ""},
        {"1.2.x", "", "1.2.3", acsUnknownOld, "", "1.2.3", ""},
        {"1.2.1234567890", "", "1.2.3", acsUnknownOld, "", "1.2.3", ""},
        {"1..3", "", "1.2.3", acsUnknownOld, "", "1.2.3", ""},
        {"1.2.2", "claude_extension", "1.2.3", acsExtensionOld, "1.2.2", "1.2.3", "claude_extension"},
        {"junk", "claude_extension", "1.2.3", acsExtensionOld, "", "1.2.3", "claude_extension"},
        {"1.0.0", "somewhere", "1.2.3", acsProcessOld, "1.0.0", "1.2.3", ""},
        {"1.0.0", "", "1.2", acsCurrent, "1.0.0", "", ""},
        {"1.0.0", "", "1.2.3.4", acsCurrent, "1.0.0", "1.2.3.4", ""},
    };
    for (const auto& C : Cases) {
        const TAIConnectorCheck Check = CheckAIConnector(C.Version, C.Place, C.Minimum);
        EXPECT_EQ(Check.State, C.State) << C.Version << " vs " << C.Minimum;
        EXPECT_EQ(Check.Version, C.Normal) << C.Version;
        EXPECT_EQ(Check.Minimum, C.NormalMinimum) << C.Minimum;
        EXPECT_EQ(Check.Place, C.KeptPlace) << C.Place;
        // The check is given no program paths, so it cannot tell the application and leaves it
        // unknown.
        EXPECT_EQ(Check.App, acaUnknown);
    }
}

// An extension is recognised when its executable lies exactly one folder below the extensions
// folder, in either case of the name; with a further server folder in between the place is
// "other". An empty path gives an empty place, not "other".
TEST(AIConnectorCheck, worksThePlaceOutFromTheExecutable) {
    TempFolder Root;
    QDir(Root.Path()).mkpath("Claude Extensions/vexa/server");
    QDir(Root.Path()).mkpath("claude extensions/ext");
    QDir(Root.Path()).mkpath("vexa");
    QDir(Root.Path()).mkpath("plain");
    // An empty file is enough: its presence beside the connector makes the folder a vexa_folder,
    // and the plain folder without it stays "other". The connector files named below are never
    // created, so only their paths count.
    QFile Program(Root.File("vexa/VexaPro"));
    ASSERT_TRUE(Program.open(QIODevice::WriteOnly));
    Program.close();
    const struct {
        QString Image;
        const char* Place;
    } Cases[] = {
        {Root.File("Claude Extensions/vexa/vexa-mcp"), "claude_extension"},
        {Root.File("claude extensions/ext/vexa-mcp"), "claude_extension"},
        {Root.File("Claude Extensions/vexa/server/vexa-mcp"), "other"},
        {Root.File("vexa/vexa-mcp"), "vexa_folder"},
        {Root.File("plain/vexa-mcp"), "other"},
        {QString(), ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(AIConnectorPlaceOf(C.Image), C.Place) << C.Image.toStdString();
}

// Either path can decide. The second row is recognised by the folder of the parent although its
// program is just node, and the fifth by a folder name as well, its program being called helper. A
// shell as parent, or no parent at all, leaves the application unknown.
TEST(AIConnectorCheck, worksTheApplicationOutFromBothExecutables) {
    const struct {
        const char* Image;
        const char* Parent;
        TAIConnectorApp App;
    } Cases[] = {
        {"/home/u/.config/Claude/Claude Extensions/vexa/vexa-mcp", "/usr/bin/claude", acaClaude},
        {"/opt/vexa/vexa-mcp", "/x/claude extensions/y/node", acaClaude},
        {"/opt/vexa/vexa-mcp", "/usr/local/bin/codex", acaChatGPT},
        {"/opt/vexa/vexa-mcp", "/opt/ChatGPT/chatgpt", acaChatGPT},
        {"/opt/vexa/vexa-mcp", "/opt/openai/helper", acaChatGPT},
        {"/opt/vexa/vexa-mcp", "/usr/bin/bash", acaUnknown},
        {"/opt/vexa/vexa-mcp", "", acaUnknown},
        {"", "", acaUnknown},
    };
    for (const auto& C : Cases) EXPECT_EQ(AIConnectorAppOf(C.Image, C.Parent), C.App) << C.Image << " / " << C.Parent;
}

TEST(AIToolRegistry, findsToolsByTheirExactName) {
    TAIToolRegistry Registry;
    Registry.Add("whoami", [](const auto&, const QJsonObject&) { return TAIToolOutcome::FromResult({{"me", 1}}); });
    TAIToolHandler Handler;
    // The name is compared with its case, so a different spelling finds nothing.
    EXPECT_FALSE(Registry.FindTool("WhoAmI", Handler));
    ASSERT_TRUE(Registry.FindTool("whoami", Handler));
    // This handler ignores its identity, so a null one will do here.
    EXPECT_EQ(Handler(nullptr, {}).ResultValue.value("me").toInt(), 1);
    try {
        Registry.Add("", [](const auto&, const QJsonObject&) { return TAIToolOutcome(); });
        FAIL() << "no exception";
    } catch (const EArgumentException& E) {
        EXPECT_EQ(E.Message(), "A tool needs a name and a handler.");
    }
    EXPECT_THROW(Registry.Add("x", TAIToolHandler()), EArgumentException);
    // A second tool under a name already taken is refused; it does not replace the first.
    EXPECT_THROW(Registry.Add("whoami", [](const auto&, const QJsonObject&) { return TAIToolOutcome(); }), EListError);
}
