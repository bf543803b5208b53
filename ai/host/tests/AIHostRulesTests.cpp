/*
 * Checks the pure decision rules behind the AI toggle, the welcome window and the connector
 * notice, with no window or database involved. Most tests run a table of facts through a rule and
 * compare the view, text or numeric code it returns. The toggle view worked out by the first rule
 * is the input for captions, settings row, badge and hint. The two notice decisions also give
 * their reason as text, and the last test reads from an ini text what has been shown before.
 */
#include "ai/host/AIHostRules.h"

#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"

#include <gtest/gtest.h>

namespace {

// Lets the results be compared with the plain C strings of the tables and printed readably when a
// check fails.
std::string RuleS(const QString& Q) {
    return Q.toStdString();
}

// Texts named by id so that each line of a hint shows where it came from.
class AIHostRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLangTexts T;
        // Each id gets its own number as text, so 7550 reads "t7550" and a wrong choice of text
        // shows at once in a failed check.
        for (int Id : {7550, 7551, 7552, 7553, 17554, 17555, 17556, 17557, 17558, 17559, 17685, 17686})
            T.insert(Id, QStringLiteral("t%1").arg(Id));
        SetLangTexts(T);
    }
    void TearDown() override { ClearLangTexts(); }
};

} // namespace

// Rows differ in few facts to show which one wins. Locked, not connected or no user hides the
// toggle whatever else is set. Busy comes next, even with the AI switched off. Only then does
// Enabled decide between off and the rest, and the listener between on and failed.
TEST_F(AIHostRulesTest, toggleViewFollowsLockConnectionUserBusyAndListener) {
    const struct {
        bool Connected, Locked, User, Enabled, Listener, Busy;
        TAIToggleView View;
    } Cases[] = {
        {true, true, true, true, true, false, atvHidden},
        {false, false, true, true, true, false, atvHidden},
        {true, false, false, true, true, false, atvHidden},
        {true, false, true, true, true, true, atvBusy},
        {true, false, true, false, true, true, atvBusy},
        {true, false, true, false, false, false, atvOff},
        {true, false, true, true, true, false, atvOn},
        {true, false, true, true, false, false, atvFailed},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ToggleViewRule(C.Connected, C.Locked, C.User, C.Enabled, C.Listener, C.Busy), C.View);
    EXPECT_FALSE(AIHostBusy(false, false, false, false));
    // One flag is enough to be busy; the last and the second are tried on their own.
    EXPECT_TRUE(AIHostBusy(false, false, false, true));
    EXPECT_TRUE(AIHostBusy(false, true, false, false));
}

// Fallback matters only while the toggle is hidden: false gives t7551 and t7553, true gives t7550
// and t7552. In the other views the view decides: atvOff keeps t7551 with Fallback true, and atvOn
// keeps t7550 with it false.
TEST_F(AIHostRulesTest, actionCaptionAndSettingsRowPerView) {
    const struct {
        TAIToggleView View;
        bool Fallback;
        TAIToggleAction Action;
        const char* Caption;
        const char* Status;
        const char* Button;
        bool CanClick, Busy;
    } Cases[] = {
        {atvHidden, false, TAIToggleAction::None, "", "t7551", "t7553", false, false},
        {atvHidden, true, TAIToggleAction::None, "", "t7550", "t7552", false, false},
        {atvOff, true, TAIToggleAction::SwitchOn, "t17554", "t7551", "t7553", true, false},
        {atvOn, false, TAIToggleAction::SwitchOff, "t17555", "t7550", "t7552", true, false},
        {atvFailed, false, TAIToggleAction::SwitchOff, "t17556", "t7550", "t7552", true, false},
        {atvBusy, true, TAIToggleAction::None, "t17557", "t7550", "t7552", false, true},
    };
    for (const auto& C : Cases) {
        // Hidden and busy have no action, matching CanClick false below. A failed listener is
        // offered SwitchOff, because the AI is still enabled in that view.
        EXPECT_EQ(ToggleActionRule(C.View), C.Action) << C.View;
        EXPECT_EQ(RuleS(ToggleCaption(C.View)), C.Caption);
        const TAIToggleSettingsRow R = ToggleSettingsRow(C.View, C.Fallback);
        EXPECT_EQ(RuleS(R.Status), C.Status) << C.View;
        EXPECT_EQ(RuleS(R.Button), C.Button) << C.View;
        EXPECT_EQ(R.CanClick, C.CanClick) << C.View;
        EXPECT_EQ(R.Busy, C.Busy) << C.View;
    }
}

// A badge needs at least one update and a view other than hidden or off. Without it the hint is
// just the caption and the kind is -1. With it the hint has a line per kind of update and ends
// with t17686. A plain restart covers atuRestartChatGPT, so both together give only t17558.
TEST_F(AIHostRulesTest, badgeHintAndNoticeKindFromTheUpdateSet) {
    const struct {
        TAIToggleView View;
        TAIToggleUpdates Updates;
        bool Badge;
        const char* Hint;
        int Kind;
    } Cases[] = {
        {atvOn, {}, false, "t17555", -1},
        {atvOff, {atuRestart}, false, "t17554", -1},
        {atvHidden, {atuRestart}, false, "", -1},
        {atvOn, {atuRestart, atuReinstall}, true, "t17558\nt17559\nt17686", 1},
        {atvFailed, {atuRestart, atuRestartChatGPT}, true, "t17558\nt17686", 0},
        {atvBusy, {atuRestartChatGPT}, true, "t17685\nt17686", 11},
        {atvOn, {atuReinstall}, true, "t17559\nt17686", 1},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ToggleBadge(C.View, C.Updates), C.Badge) << C.Hint;
        EXPECT_EQ(RuleS(ToggleHint(C.View, C.Updates)), C.Hint);
        // Reinstall outranks restart: the two together give 1. A plain restart gives 0 and
        // atuRestartChatGPT alone gives 11.
        EXPECT_EQ(ToggleNoticeKind(C.View, C.Updates), C.Kind) << C.Hint;
    }
}

TEST_F(AIHostRulesTest, welcomeDecisionFirstMatchWins) {
    // Order: activation, shown, set up, database, window, free.
    const struct {
        // Filled by position in the order given above, so a new field in the middle would silently
        // shift the meaning of each row. An activation passes over "shown" but still needs the
        // database: true, true, false, false gives 4, and the same with the database open gives 1.
        // Shown without activation gives 2.
        TAIWelcomeFacts F;
        int Code;
    } Cases[] = {
        {{false, false, true, true, true, true}, 3},   {{false, false, true, false, false, false}, 3},
        {{true, true, false, false, true, true}, 4},   {{false, false, false, true, false, true}, 5},
        {{false, false, false, true, true, false}, 6}, {{true, true, false, true, true, true}, 1},
        {{false, true, false, true, true, true}, 2},   {{false, false, false, true, true, true}, 0},
    };
    for (const auto& C : Cases) {
        QString Why;
        // The reason is filled in for each outcome, including those where the window comes up.
        EXPECT_EQ(WelcomeDecision(C.F, &Why), C.Code);
        EXPECT_FALSE(Why.isEmpty());
    }
    QString Why;
    WelcomeDecision({false, false, false, true, true, true}, &Why);
    EXPECT_EQ(RuleS(Why), "it comes up");
}

TEST_F(AIHostRulesTest, connectorNoticeDecisionFirstMatchWins) {
    // The starting point meets the conditions on minimum, database and window but has no update
    // waiting, so left untouched it gives 3. Each case changes only what it is about.
    auto Ready = [] {
        TAIConnectorNoticeFacts F;
        F.Minimum = QStringLiteral("1.0.0");
        F.DatabaseOpen = F.WindowShown = F.WindowFree = true;
        return F;
    };
    struct TCase {
        // Lambdas that capture nothing convert to a plain function pointer, so the table needs no
        // std::function.
        void (*Tweak)(TAIConnectorNoticeFacts&);
        int Code;
    };
    const TCase Cases[] = {
        {[](TAIConnectorNoticeFacts& F) {
             // No minimum ends the decision even though a restart is waiting.
             F.Minimum.clear();
             F.Restart = 1;
         },
         2},
        {[](TAIConnectorNoticeFacts&) {}, 3},
        {[](TAIConnectorNoticeFacts& F) {
             // The welcome window and the cold start both speak against the notice; 4 shows that
             // the welcome is looked at first. The next case has the cold start alone and gives 6.
             F.Restart = 1;
             F.WelcomeCameUp = true;
             F.ColdStart = true;
         },
         4},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 1;
             F.ColdStart = true;
         },
         6},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 1;
             F.DatabaseOpen = false;
         },
         7},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 1;
             F.WindowShown = false;
         },
         8},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 1;
             F.WindowFree = false;
         },
         9},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 1;
             F.WelcomePending = true;
         },
         10},
        {[](TAIConnectorNoticeFacts& F) {
             // Both are waiting, and the reinstall decides the kind of notice.
             F.Reinstall = 1;
             F.Restart = 1;
         },
         1},
        {[](TAIConnectorNoticeFacts& F) {
             // These are counts. When all of the restarts are of the RestartChatGPT sort, 2 of 2,
             // the code is 11; with 1 of 2 in the next case it is the general 0.
             F.Restart = 2;
             F.RestartChatGPT = 2;
         },
         11},
        {[](TAIConnectorNoticeFacts& F) {
             F.Restart = 2;
             F.RestartChatGPT = 1;
         },
         0},
        {[](TAIConnectorNoticeFacts& F) {
             F.Reinstall = 1;
             F.ReinstallInRun = true;
         },
         12},
        {[](TAIConnectorNoticeFacts& F) {
             // Shown holds back a restart notice. The last case needs ReinstallShown as well,
             // since there a reinstall is waiting beside the restart.
             F.Restart = 1;
             F.Shown = true;
         },
         5},
        {[](TAIConnectorNoticeFacts& F) {
             F.Reinstall = 1;
             F.ReinstallShown = true;
             F.Restart = 1;
             F.Shown = true;
         },
         5},
    };
    for (size_t i = 0; i < std::size(Cases); ++i) {
        // Fresh facts for each case, so no change carries over to the next.
        TAIConnectorNoticeFacts F = Ready();
        Cases[i].Tweak(F);
        QString Why;
        EXPECT_EQ(ConnectorNoticeDecision(F, &Why), Cases[i].Code) << i;
        EXPECT_FALSE(Why.isEmpty());
    }
    // Codes fall into groups: 9, a window that is not free, is put off until later, while 5,
    // already shown, is not. 11 brings the notice up and 12 does not.
    EXPECT_TRUE(ConnectorNoticeIsLater(9));
    EXPECT_FALSE(ConnectorNoticeIsLater(5));
    EXPECT_TRUE(ConnectorNoticeComesUp(11));
    EXPECT_FALSE(ConnectorNoticeComesUp(12));
}

TEST_F(AIHostRulesTest, shownKeysReadFromTheSettingsFile) {
    TMemIniFile Ini;
    // The blanks around the first two values are deliberate: they must not keep a value from being
    // recognised.
    Ini.LoadFromText(QStringLiteral(
        "[AI]\nWelcomeShown= 1 \nConnectorNoticeShown= 1.0.0 \nConnectorNoticeReinstallShown=1.0\n"));
    EXPECT_TRUE(WelcomeShownBefore(Ini));
    EXPECT_TRUE(ConnectorNoticeShownFor(Ini, QStringLiteral("1.0.0")));
    // An empty version never counts as shown. The comparison is by exact text, so "1.0" does not
    // match the stored "1.0.0".
    EXPECT_FALSE(ConnectorNoticeShownFor(Ini, QString()));
    EXPECT_FALSE(ConnectorNoticeShownFor(Ini, QStringLiteral("1.0")));
    // The reinstall notice has a key of its own, so 1.0.0 being stored for the other notice does
    // not count here.
    EXPECT_FALSE(ConnectorNoticeReinstallShownFor(Ini, QStringLiteral("1.0.0")));
    EXPECT_TRUE(ConnectorNoticeReinstallShownFor(Ini, QStringLiteral("1.0")));
    // Only 1 counts as shown; another word such as yes is read as not shown.
    Ini.LoadFromText(QStringLiteral("[AI]\nWelcomeShown=yes\n"));
    EXPECT_FALSE(WelcomeShownBefore(Ini));
}
