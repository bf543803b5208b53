// The AI setup wizard offscreen over an embedded database: the pages and
// their button rows, the password kept when going back, the pipe row, a
// whole set-up for each application with its undo by Back and by Cancel,
// and the warning when AI access stays off (no AI host here).
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/windows/AIWizardFrm.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/ChatGPTSettings.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/server/AIUserGrants.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "testing/DialogAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

#include <QFontMetrics>
#include <gtest/gtest.h>
#include <optional>

using namespace vexatest;

namespace {

// Fixture that steers the wizard through its static hooks: Database hands out the test's embedded
// database, HOME points into a temporary folder so that the ChatGPT settings file lands there, and
// message boxes are recorded in Boxes instead of waiting for a person.
class AIWizardWindowTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FHome.Path().toLocal8Bit());
        // The hook is static and outlives the fixture, while the lambda holds this and reads DB at
        // each call; TearDown clears the hook so that no later window calls into a dead fixture.
        TAIWizardForm::Database = [this] { return DB.get(); };
        TAIWizardForm::DatabaseReady = [] { return true; };
        FBoxes.emplace(Boxes, Answers);
    }
    // The recorder goes first, while Boxes and Answers still exist. The hooks are cleared before
    // the base class's own TearDown deals with the database they would hand out.
    void TearDown() override {
        FBoxes.reset();
        TAIWizardForm::Database = nullptr;
        TAIWizardForm::DatabaseReady = nullptr;
        qputenv("HOME", FOldHome);
        ClearLanguages();
        SchemaTest::TearDown();
    }

    // Reads the user afresh through a store of its own. Find's result is not looked at: without
    // such a user the tests expect IdUser to stay 0, so IdUser is the sign to test.
    TAIUserInfo AIUser() {
        TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
        TAIUserInfo info;
        store.Find(info);
        return info;
    }
    // Next until the Connect page, with the application chosen.
    static void ToConnect(TAIWizardForm& W, TAIWizardApp App) {
        W.NextBtnClick();
        W.NextBtnClick();
        (App == aapChatGPT ? W.ChatGPTRB : W.ClaudeRB)->setChecked(true);
        // setChecked emits toggled but not clicked, so the click handler is called by hand before
        // going on.
        W.AppBtnClick();
        W.NextBtnClick();
    }
    // An unreadable or missing file gives an empty text, so a check that something is not
    // contained holds for a removed file as well as for an edited one.
    static QString FileText(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QStringList Boxes;
    // Replies for the coming questions in their order; once they are used up a question counts as
    // answered Yes, on which the Cancel and Escape tests rely.
    QList<int> Answers;
    TempFolder FHome;
    QByteArray FOldHome;
    std::optional<aihosttest::TRecordedBoxes> FBoxes;
};

TEST_F(AIWizardWindowTest, pagesButtonRowsAndTheSamePasswordAfterGoingBack) {
    TAIWizardForm w;
    w.show();
    EXPECT_EQ(w.windowTitle(), GetLangStr(7401));
    ASSERT_EQ(w.StepsLB->count(), 5);
    EXPECT_EQ(w.StepsLB->item(0)->text(), GetLangStr(7402));
    EXPECT_EQ(w.StepsLB->item(3)->text(), GetLangStr(7405));
    // Each step's row has room for its bold caption below the top margin.
    QFont bold = w.StepsLB->font();
    bold.setBold(true);
    for (int i = 0; i < w.StepsLB->count(); ++i)
        EXPECT_GE(w.StepsLB->visualItemRect(w.StepsLB->item(i)).height(), QFontMetrics(bold).height() + 3) << i;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().isEmpty());

    // What the button row must look like on the four pages before Ready. Ready is left out,
    // because reaching it would run the set-up.
    struct Row {
        TAIWizardPage Page;
        bool BackEnabled, Next, Done;
    } rows[] = {{apgIntro, false, true, false},
                {apgPermissions, true, true, false},
                {apgApp, true, true, false},
                {apgConnect, true, true, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(w.FPage, r.Page);
        EXPECT_EQ(w.PageControl->currentIndex(), int(r.Page));
        EXPECT_TRUE(w.BackBtn->isVisible());
        EXPECT_EQ(w.BackBtn->isEnabled(), r.BackEnabled);
        EXPECT_EQ(w.NextBtn->isVisible(), r.Next);
        EXPECT_EQ(w.DoneBtn->isVisible(), r.Done);
        EXPECT_TRUE(w.CancelBtn->isVisible());
        // Connect is left alone: Next there creates the user, and the checks below need the page
        // still open.
        if (r.Page != apgConnect) w.NextBtnClick();
    }
    // The fourth step's caption has changed from text 7405 to 7406 on the way here. No application
    // was chosen, so the wizard shows the Claude side, with the install panel and without
    // ConfigBtn.
    EXPECT_EQ(w.StepsLB->item(3)->text(), GetLangStr(7406));
    EXPECT_EQ(w.LoginEdit->text(), QStringLiteral("AI_ASSISTANT"));
    const QString password = w.PasswordEdit->text();
    EXPECT_TRUE(IsValidAIPassword(password));
    EXPECT_TRUE(w.InstallPanel->isVisible());
    EXPECT_FALSE(w.ConfigBtn->isVisible());
    w.BackBtnClick();
    w.NextBtnClick();
    EXPECT_EQ(w.PasswordEdit->text(), password);
    EXPECT_EQ(w.PasswordEdit->echoMode(), QLineEdit::Normal);
    // The box is wide enough for the whole password in its own font.
    QApplication::processEvents();
    EXPECT_GT(w.PasswordEdit->width(),
              w.PasswordEdit->fontMetrics().horizontalAdvance(password) + 2 * w.PasswordEdit->fontMetrics().averageCharWidth());
    w.PasswordShowBtnClick();
    EXPECT_EQ(w.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(
        w.PasswordEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.PasswordEdit),
        0x2022);
    EXPECT_EQ(w.StepsLB->item(4)->data(StepNumberRole).toInt(), 5);
    w.reject();
    EXPECT_TRUE(w.PasswordEdit->text().isEmpty()) << "the password box is wiped when the window closes";
    EXPECT_TRUE(w.FPassword.isEmpty());
}

// An empty name and vexa-mcp in upper or lower case count as the default. Another name adds a
// third value to login and password, and brings up the row with its label and copy button.
TEST_F(AIWizardWindowTest, thePipeRowShowsOnlyForAnotherPipeName) {
    struct Case {
        const char* Pipe;
        bool Shown;
    } cases[] = {{"", false}, {"vexa-mcp", false}, {"VEXA-MCP", false}, {"vexa-test", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(
            AIWizardValues(QStringLiteral("AI_ASSISTANT"), QStringLiteral("pw"), QString::fromLatin1(c.Pipe))
                .size(),
            c.Shown ? 3 : 2)
            << c.Pipe;
        TAIWizardForm w;
        w.show();
        w.FPipeName = QString::fromLatin1(c.Pipe);
        ToConnect(w, aapClaude);
        EXPECT_EQ(w.PipeEdit->isVisible(), c.Shown) << c.Pipe;
        EXPECT_EQ(w.PipeLabel->isVisible(), c.Shown) << c.Pipe;
        EXPECT_EQ(w.PipeCopyBtn->isVisible(), c.Shown) << c.Pipe;
        if (c.Shown) EXPECT_EQ(w.PipeEdit->text(), QStringLiteral("vexa-test"));
    }
}

TEST_F(AIWizardWindowTest, claudeSetUpHandsOverDefaultsWarnsAccessOffAndBackRemovesTheUser) {
    TAIWizardForm w;
    w.show();
    ToConnect(w, aapClaude);
    const QString password = w.PasswordEdit->text();
    w.NextBtnClick();
    ASSERT_EQ(w.FOutcome, awoShown) << Boxes.join(u'\n').toStdString();
    EXPECT_EQ(w.FPage, apgReady);
    EXPECT_TRUE(w.DoneBtn->isVisible());
    EXPECT_FALSE(w.NextBtn->isVisible());
    const TAIUserInfo user = AIUser();
    ASSERT_GT(user.IdUser, 0);
    EXPECT_EQ(user.Name, QStringLiteral("AI_ASSISTANT"));
    TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
    TAIUserInfo checked;
    // The password shown in the window must be the one that was stored, so it is checked through a
    // second store.
    EXPECT_EQ(store.CheckPassword(QStringLiteral("AI_ASSISTANT"), password, checked), apcAccepted);
    // A database without calendars: one was made and handed over.
    const qint32 calendar = DB->ReadFieldAsInteger(
        QStringLiteral(
            "select cast(TEXT as integer) from PARAMS2 where IDUSER=%1 and NAME='DefaultCalendar' /*$NoCr*/")
            .arg(user.IdUser));
    EXPECT_GT(calendar, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CALENDARS where IDCALENDAR=%1").arg(calendar)), 1);

    // Without an AI host access stays off: the warning takes the heading's place.
    EXPECT_TRUE(w.ReadyWarnLabel->isVisible());
    EXPECT_EQ(w.ReadyWarnLabel->text(), GetLangStr(7464));
    EXPECT_FALSE(w.ReadyHeadLabel->isVisible());
    EXPECT_EQ(w.ReadyTitleLabel->text(), GetLangStr(7492));
    EXPECT_FALSE(w.ToggleLabel->isVisible());
    EXPECT_EQ(w.OpenBtn->text(), GetLangStr(7427));

    // Back from Ready takes the set-up back without a question, as the empty Boxes at the end
    // shows, and keeps the password so that a second try uses the same one.
    w.BackBtnClick();
    EXPECT_EQ(w.FPage, apgConnect);
    EXPECT_EQ(w.FOutcome, awoNotCreated);
    EXPECT_EQ(AIUser().IdUser, 0);
    EXPECT_EQ(w.PasswordEdit->text(), password);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

TEST_F(AIWizardWindowTest, chatGPTSetUpWritesTheCodexFileAndCancelUndoesBoth) {
    TAIWizardForm w;
    w.show();
    ToConnect(w, aapChatGPT);
    EXPECT_FALSE(w.InstallPanel->isVisible());
    EXPECT_TRUE(w.ConfigBtn->isVisible());
    const QString password = w.PasswordEdit->text();
    w.NextBtnClick();
    ASSERT_EQ(w.FOutcome, awoShown) << Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(w.FSettingsWritten);
    const QString path = ChatGPTSettingsPath();
    // Shows that the temporary HOME is in use and the settings file of whoever runs the test is
    // left alone.
    EXPECT_TRUE(path.startsWith(FHome.Path()));
    EXPECT_TRUE(FileText(path).contains(password));
    EXPECT_EQ(w.OpenBtn->text(), GetLangStr(7448));

    // One No, then nothing: the first close is called off with user and window intact, the second
    // gets Yes and undoes both user and file entry.
    Answers = {IDNO};
    w.reject();
    EXPECT_EQ(Boxes, QStringList{GetLangStr(7450)});
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(AIUser().IdUser, 0);

    w.reject(); // Yes
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(AIUser().IdUser, 0);
    EXPECT_FALSE(FileText(path).contains(password));
    EXPECT_FALSE(FileText(path).contains(QStringLiteral("AI_ASSISTANT")));
}

TEST_F(AIWizardWindowTest, theOwnersMissingContainersAreMadeTogetherOrNotAtAll) {
    ASSERT_EQ(Int(QStringLiteral("select count(*) from CALENDARS")), 0);
    ASSERT_EQ(Int(QStringLiteral("select count(*) from TODOLISTS")), 0);
    // The task list cannot be stored: the calendar made before it must not stay.
    DB->FreeWritePools();
    DB->FreeReadPool();
    Exec(QStringLiteral("create trigger TEST_NO_LISTS for TODOLISTS before insert as begin exception NORIGHTS; end"));
    // The exception has to reach the caller, and the transaction has to be rolled back with it:
    // the calendar was already inserted when the task list failed.
    EXPECT_ANY_THROW(GiveOwnerDefaults(*DB, 0));
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CALENDARS")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from TODOLISTS")), 0);
}

TEST_F(AIWizardWindowTest, aRefusedPasswordCreatesNothing) {
    TAIWizardForm w;
    w.show();
    ToConnect(w, aapClaude);
    // Replaces the generated password by one of seven characters. The refusal comes before the
    // user is created, so a single box appears and the wizard stays on Connect.
    w.PasswordEdit->setText(QStringLiteral("seven77"));
    w.NextBtnClick();
    EXPECT_EQ(Boxes, QStringList{GetLangStr(7453)});
    EXPECT_EQ(w.FPage, apgConnect);
    EXPECT_EQ(AIUser().IdUser, 0);
}

// With full logs on, a whole set-up for ChatGPT and a reissue in the
// settings window leave their lines in the "AI" log, and neither password.
TEST_F(AIWizardWindowTest, thePasswordsNeverReachTheAILog) {
    TempFolder logs;
    // A log an earlier case opened elsewhere is closed first.
    CloseAIHostLog();
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs.Set(true);
    QString first, second;
    {
        TAIWizardForm w;
        w.show();
        ToConnect(w, aapChatGPT);
        first = w.PasswordEdit->text();
        w.NextBtnClick();
        ASSERT_EQ(w.FOutcome, awoShown);
        // Done keeps the user and the settings file, which the reissue below needs, but still
        // wipes the password box.
        w.DoneBtnClick();
        EXPECT_TRUE(w.PasswordEdit->text().isEmpty());
    }
    // This window has static hooks of its own, which the fixture does not clear, so the test does
    // it after the window is gone.
    TAIUserSettingsForm::Database = [this] { return DB.get(); };
    TAIUserSettingsForm::DatabaseReady = [] { return true; };
    second = QStringLiteral("Second-pass-77");
    TDialogAnswerer dialogs;
    // Queued before the click, because the reissue asks for the new password from inside
    // ReissueBtnClick.
    dialogs.AnswerText(second);
    {
        TAIUserSettingsForm s;
        ASSERT_TRUE(s.ReadUser());
        s.ReissueBtnClick();
    }
    TAIUserSettingsForm::Database = nullptr;
    TAIUserSettingsForm::DatabaseReady = nullptr;
    EXPECT_TRUE(FileText(ChatGPTSettingsPath()).contains(second))
        << "the settings file follows the new password";
    const QString log = FileText(AIHostLogFileName());
    CloseAIHostLog();
    Settings::Sync::FullLogs.Reset();
    // These two lines make the absence checks below mean something: an empty log would hold no
    // password either.
    EXPECT_TRUE(log.contains(QStringLiteral("AI wizard: the AI user"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("AI settings: a new password of the AI user")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(first));
    EXPECT_FALSE(log.contains(second));
}

// Enter moves on as Next does (and runs the set-up on Connect); Escape on
// Ready asks the question for Claude Desktop and, answered Yes, undoes the
// set-up and closes.
TEST_F(AIWizardWindowTest, enterGoesOnAndEscapeOnReadyAsksBeforeTheUndo) {
    TAIWizardForm w;
    w.show();
    // sendEvent delivers the key to the window itself and returns when it is handled, so the page
    // can be checked straight after.
    auto press = [&w](int Key) {
        QKeyEvent down(QEvent::KeyPress, Key, Qt::NoModifier);
        QApplication::sendEvent(&w, &down);
    };
    press(Qt::Key_Return);
    EXPECT_EQ(w.FPage, apgPermissions);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_EQ(w.FPage, apgConnect);
    press(Qt::Key_Return);
    ASSERT_EQ(w.FOutcome, awoShown) << Boxes.join(u'\n').toStdString();
    EXPECT_EQ(w.FPage, apgReady);
    EXPECT_GT(AIUser().IdUser, 0);
    press(Qt::Key_Escape);
    // For Claude the question is text 7449, where the ChatGPT test above gets 7450. Answers is
    // empty, so it is answered Yes.
    EXPECT_EQ(Boxes, QStringList{GetLangStr(7449)});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(AIUser().IdUser, 0);
}

} // namespace
