// The AI assistant settings window offscreen over an embedded database
// with a real AI user: the preset marks and the question before custom
// rights go, a reissue refused and cancelled, the removal that closes the
// window and takes the connector out of the ChatGPT settings file, and a
// database that is no longer ready.
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/windows/AIUserSettingsFrm.h"

#include "ai/host/ChatGPTSettings.h"
#include "ai/host/ChatGPTToml.h"
#include "ai/server/AIUserGrants.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Languages.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/DialogAnswerer.h"
#include "ai/host/windows/AIJournalFrm.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>
#include <optional>

using namespace vexatest;

namespace {

// SetUp provisions AI_ASSISTANT with the read-only preset and points the form's static hooks at
// this fixture, so a test drives the window directly and then compares its state with what the
// database holds.
class AISettingsWindowTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        FOldHome = qgetenv("HOME");
        // The old value is read first so that TearDown can put it back. From here on, a path
        // derived from HOME lands in the temporary folder.
        qputenv("HOME", FHome.Path().toLocal8Bit());
        TAIUserSettingsForm::Database = [this] { return DB.get(); };
        // The lambda reads the member on each call, so a test can set Ready to false while a
        // window is already open.
        TAIUserSettingsForm::DatabaseReady = [this] { return Ready; };
        FBoxes.emplace(Boxes, Answers);
        TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
        // Provision writes the new password into Password, which later tests need to tell whether
        // the old login still works.
        Info = store.Provision(QStringLiteral("AI_ASSISTANT"), aupReadOnly, Password);
    }
    void TearDown() override {
        FBoxes.reset();
        // The hooks are static and capture this, so they must be cleared before the fixture is
        // destroyed, or a later form would call into a dead object.
        TAIUserSettingsForm::Database = nullptr;
        TAIUserSettingsForm::DatabaseReady = nullptr;
        qputenv("HOME", FOldHome);
        ClearLanguages();
        SchemaTest::TearDown();
    }

    // The window as ShowAISettings prepares it, shown (not modal).
    std::unique_ptr<TAIUserSettingsForm> Open() {
        // ReadUser has to come before ShowPreset, which marks the radio button from the access
        // that was read.
        auto form = std::make_unique<TAIUserSettingsForm>();
        EXPECT_TRUE(form->ReadUser());
        form->ShowPreset();
        form->show();
        return form;
    }
    // Reads through a new store, so the answer comes from the database and not from the window.
    // The result of Find is ignored: with no AI user the info keeps its default IdUser of 0.
    TAIUserInfo Current() {
        TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
        TAIUserInfo info;
        store.Find(info);
        return info;
    }
    TAIPasswordCheck Check(const QString& password) {
        TAIUsers store(DB->DB(), std::make_shared<TAIUserGrants>());
        TAIUserInfo info;
        return store.CheckPassword(QStringLiteral("AI_ASSISTANT"), password, info);
    }

    bool Ready = true;
    QStringList Boxes;
    // The password questions of a reissue.
    TDialogAnswerer Dialogs;
    // Read by the box recorder when a question comes up, so it may be filled after SetUp. Without
    // an entry the questions in these tests are taken as yes.
    QList<int> Answers;
    TAIUserInfo Info;
    QString Password;
    TempFolder FHome;
    QByteArray FOldHome;
    // Optional so that recording can start in SetUp and end first in TearDown, while the two lists
    // it works on still exist.
    std::optional<aihosttest::TRecordedBoxes> FBoxes;
};

TEST_F(AISettingsWindowTest, showsTheTextsOfTheLanguageFileAndTheAIUser) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), GetLangStr(7500));
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().isEmpty());
    for (QGroupBox* g : form->findChildren<QGroupBox*>())
        EXPECT_FALSE(g->title().isEmpty());
    EXPECT_EQ(form->NameValueLabel->text(), QStringLiteral("AI_ASSISTANT"));
    EXPECT_EQ(form->ReissueBtn->text(), GetLangStr(7514));
    EXPECT_TRUE(form->ReadOnlyRB->isChecked());
    EXPECT_FALSE(form->AssistantRB->isChecked());
    EXPECT_EQ(form->AccessTimer->interval(), 100);
}

TEST_F(AISettingsWindowTest, samePresetWritesNothingAndClosesAnotherOneIsWritten) {
    auto same = Open();
    same->OKBtnClick();
    EXPECT_FALSE(same->isVisible());
    EXPECT_EQ(same->result(), QDialog::Accepted);
    EXPECT_EQ(Current().Access, auaReadOnly);
    EXPECT_TRUE(Boxes.isEmpty());

    auto other = Open();
    other->AssistantRB->setChecked(true);
    other->OKBtnClick();
    EXPECT_EQ(other->result(), QDialog::Accepted);
    EXPECT_EQ(Current().Access, auaAssistant);
    EXPECT_TRUE(Boxes.isEmpty()) << "a preset replaces a preset without a question";
}

TEST_F(AISettingsWindowTest, customRightsMarkNoPresetAndAreReplacedOnlyAfterYes) {
    // One extra right written past the store makes the rights match neither preset, so the user
    // reads as auaCustom and no radio button is marked.
    Exec(QStringLiteral("update USERS set EDITCATEGORY=1 where IDUSER=%1").arg(Info.IdUser));
    auto form = Open();
    EXPECT_FALSE(form->ReadOnlyRB->isChecked());
    EXPECT_FALSE(form->AssistantRB->isChecked());

    form->AssistantRB->setChecked(true);
    Answers = {IDNO};
    form->OKBtnClick();
    ASSERT_EQ(Boxes.size(), 1);
    // The placeholder takes the name of the preset about to be written, here the assistant,
    // because custom rights have no preset name of their own.
    EXPECT_EQ(Boxes[0], GetLangStr(7519).replace(QStringLiteral("%s"), GetLangStr(7512)));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Current().Access, auaCustom);

    // The refusal left the window open with its radio button still marked, so a second click
    // repeats the same request.
    form->OKBtnClick(); // Yes this time
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Current().Access, auaAssistant);
}

TEST_F(AISettingsWindowTest, reissueRefusesSevenCharactersAsksAgainAndCancelKeepsThePassword) {
    auto form = Open();
    // Both answers are queued before the click because ReissueBtnClick asks in a loop: the seven
    // characters are refused, and the second question is cancelled.
    Dialogs.AnswerText(QStringLiteral("short12"));
    Dialogs.AnswerCancel();
    form->ReissueBtnClick();
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::InputText);
    EXPECT_EQ(Dialogs.Calls[0].Caption, GetLangStr(7532));
    EXPECT_EQ(Dialogs.Calls[0].Prompt, GetLangStr(7533));
    EXPECT_EQ(Dialogs.Calls[0].Start.size(), 16);
    // The second question starts from the refused text, not from the 16-character proposal, so the
    // user can correct it.
    EXPECT_EQ(Dialogs.Calls[1].Start, QStringLiteral("short12"));
    EXPECT_FALSE(Dialogs.Calls[1].Answered);
    // One refusal gives one 7453 box after the opening 7531. The cancel adds no box.
    EXPECT_EQ(Boxes, (QStringList{GetLangStr(7531), GetLangStr(7453)}));
    EXPECT_EQ(Check(Password), apcAccepted);
    EXPECT_TRUE(form->isVisible());

    Dialogs.AnswerText(QStringLiteral("Brand-new-pass9"));
    form->ReissueBtnClick();
    EXPECT_EQ(Check(QStringLiteral("Brand-new-pass9")), apcAccepted);
    // Acceptance of the new password alone would not show that the old one stopped working.
    EXPECT_EQ(Check(Password), apcRejected);
}

TEST_F(AISettingsWindowTest, theJournalButtonOpensTheJournalWindowAndItsCloseKeepsTheSettings) {
    TAIJournalForm::Database = [this] { return DB.get(); };
    TAIJournalForm::DatabaseReady = [] { return true; };
    auto form = Open();
    bool listed = false;
    // The callback must be in place before the click, since it is what closes the journal and lets
    // JournalBtnClick return.
    auto shown = vexauitest::Once<TAIJournalForm>([&listed](TAIJournalForm* Journal) {
        listed = Journal->ListView != nullptr;
        Journal->reject();
    });
    form->JournalBtnClick();
    TAIJournalForm::Database = nullptr;
    TAIJournalForm::DatabaseReady = nullptr;
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(form->isVisible()) << "no record was opened";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
}

TEST_F(AISettingsWindowTest, removalClosesTheWindowAndTakesTheConnectorOutOfChatGPT) {
    const QString path = ChatGPTSettingsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QString secret = Password;
    PutChatGPTServerBlock(path, ChatGPTServerBlock(QStringLiteral("/opt/vexa/vexa-mcp"),
                                                   QStringLiteral("AI_ASSISTANT"), secret));
    {
        // Without this check the final assertions would also pass on a file that never held the
        // connector. The inner scope closes the file before the removal rewrites it.
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        ASSERT_TRUE(before.readAll().contains("AI_ASSISTANT"));
    }
    auto form = Open();
    form->RemoveBtnClick();
    EXPECT_EQ(Boxes, QStringList{GetLangStr(7518)});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Zero is the default of an info that Find did not fill, so the user is gone from the database
    // too.
    EXPECT_EQ(Current().IdUser, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("AI_ASSISTANT")));
    EXPECT_FALSE(text.contains(Password));
}

TEST_F(AISettingsWindowTest, aDatabaseNoLongerReadyClosesTheWindow) {
    auto form = Open();
    Ready = false;
    form->AccessBtnClick();
    EXPECT_EQ(Boxes, QStringList{GetLangStr(7454)});
    EXPECT_FALSE(form->isVisible());
    // A lost database ends in Rejected, unlike a removal, which ends in Accepted. The AI user
    // itself stays untouched.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Current().IdUser, Info.IdUser);
}

} // namespace
