// The host's rules around listeners, the [AI] settings reader, the exit
// phases and module pinning.
#include "ai/server/AIListener.h"
#include "core/utils/IniFile.h"

#include <gtest/gtest.h>

TEST(AIListenerRules, startRule) {
    const struct {
        bool Enabled, Connected, HasUser;
        int Rule;
        bool Asked;
    } Cases[] = {{false, true, true, 1, false},
                 {true, false, true, 2, false},
                 {true, true, true, 0, true},
                 {true, true, false, 3, true}};
    for (const auto& C : Cases) {
        bool Asked = false;
        TAIListenerSettings S;
        S.Enabled = C.Enabled;
        // The conditions are tested in order: 1 when disabled, 2 when not connected, 3 when there
        // is no AI user, and 0 to start. The user is looked up through a function so that the
        // lookup is skipped if an earlier condition already decides; Asked proves that.
        EXPECT_EQ(AIListenerStartRule(S, C.Connected, [&] { Asked = true; return C.HasUser; }), C.Rule);
        EXPECT_EQ(Asked, C.Asked);
    }
}

TEST(AIListenerRules, stopRule) {
    // BeforeClose, ProgramLocked, ListenerLocked, DrainEnds.
    const struct {
        bool B, P, L, D;
        int Rule;
    } Cases[] = {{true, true, true, false, 2}, {true, true, false, false, 1}, {true, true, false, true, 0},
                 {false, true, false, false, 0}, {true, false, false, false, 0}};
    // With the first two flags set, a listener already locked gives 2 and one not yet locked gives
    // 1, unless DrainEnds turns that into 0. If either of the first two is missing, the result is
    // 0.
    for (const auto& C : Cases) EXPECT_EQ(AIListenerStopRule(C.B, C.P, C.L, C.D), C.Rule);
}

TEST(AIListenerRules, exitPhases) {
    TAIExitState S;
    EXPECT_FALSE(S.Active());
    EXPECT_EQ(S.Step(false, false, false, false, false), aesNothing);
    EXPECT_TRUE(S.Ask());
    // A second request while one is pending is turned down, so repeated calls start a single exit.
    EXPECT_FALSE(S.Ask());
    EXPECT_TRUE(S.Asked());
    const struct {
        bool Listener, Busy, User, Loading;
        TAIExitStep Step;
    } Waits[] = {{true, false, false, false, aesWait}, {false, true, false, false, aesWait},
                 {false, false, true, false, aesWait}, {false, false, false, true, aesWait}};
    // Each reason alone is enough to wait. Waiting keeps the request pending, so the next step
    // with no reason left closes.
    for (const auto& W : Waits) EXPECT_EQ(S.Step(W.Listener, W.Busy, W.User, W.Loading, false), W.Step);
    EXPECT_EQ(S.Step(false, false, false, false, false), aesClose);
    EXPECT_FALSE(S.Asked());
    EXPECT_TRUE(S.Active());
    // False means that the close did not happen: the state returns to idle and a new request is
    // accepted. Finish(true) below leaves the phase at closing.
    S.Finish(false);
    EXPECT_FALSE(S.Active());
    EXPECT_TRUE(S.Ask());
    // The last flag overrides the other four: the phase goes to closing at once, and the step asks
    // the caller for nothing.
    EXPECT_EQ(S.Step(true, true, true, true, true), aesNothing);
    EXPECT_EQ(S.FPhase, aepClosing);
    S.Finish(true);
    EXPECT_EQ(S.FPhase, aepClosing);
}

TEST(AIListenerRules, settingsReader) {
    const struct {
        const char* Text;
        bool Enabled;
        const char* Pipe;
    } Cases[] = {{"", false, "vexa-mcp"},
                 {"[AI]\nEnabled=1\nPipeName=  my-pipe \n", true, "my-pipe"},
                 {"[AI]\nEnabled=0\nPipeName=   \n", false, "vexa-mcp"},
                 {"[AI]\nEnabled=yes\n", false, "vexa-mcp"},
                 {"[Other]\nEnabled=1\n", false, "vexa-mcp"}};
    for (const auto& C : Cases) {
        TMemIniFile Ini;
        Ini.LoadFromText(QString::fromUtf8(C.Text));
        const TAIListenerSettings S = AIReadListenerSettings(Ini);
        EXPECT_EQ(S.Enabled, C.Enabled) << C.Text;
        EXPECT_EQ(S.PipeName, QString::fromUtf8(C.Pipe)) << C.Text;
    }
}

TEST(AIListenerRules, pinsOnlyLoadedModules) {
    // The C library is in every process; a made-up name never is.
    EXPECT_EQ(AIPinLoadedModules({"libc.so.6", "libvexa-not-there.so.9"}), QStringList{"libc.so.6"});
}

TEST(AIListenerRules, forwarderPassesToItsCurrentTarget) {
    struct TCount : IAIUserChangeObserver {
        int N = 0;
        void AIUserChanged(qint32, TAIUserChange) override { ++N; }
    };
    auto Target = std::make_shared<TCount>();
    TAIUserChangeForwarder F;
    // With no target set the call is dropped without an error, as it is again after
    // SetTarget(nullptr). Of three calls one arrives.
    F.AIUserChanged(1, aucRemoved);
    F.SetTarget(Target);
    F.AIUserChanged(1, aucRemoved);
    F.SetTarget(nullptr);
    F.AIUserChanged(1, aucRemoved);
    EXPECT_EQ(Target->N, 1);
}
