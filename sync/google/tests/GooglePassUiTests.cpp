// The master-password prompt of the Google password step offscreen: the
// program's password dialog with the step's prompt, and a cancel that ends
// the step before any pass.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "sync/framework/SynchrThread.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GooglePassSync.h"
#include "sync/google/PassParser.h"
#include "testing/GoogleDriveServer.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace googlepassuitest {

using namespace GoogleSync;
using vexauitest::Once;

// Runs the password prompt against the real dialog on a test database, answering each modal window
// through a handler set up beforehand. The fixture swaps the process-wide prompt hooks and
// language texts in SetUp and puts them back in TearDown. One test types a password, one cancels
// inside a whole SyncGooglePasswords step against a loopback Drive, and one asks from a worker
// thread while the test thread serves the window.
class GooglePassPromptUi : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        // The call hands back the hooks that were in force. It has to come before
        // InstallUserPrompts, or TearDown would restore the hooks installed here instead of the
        // earlier ones.
        FOldUI = SetUserPromptsUI({});
        InstallUserPrompts();
        SetLangTexts({{4289, QStringLiteral("Master password of the store:")}});
        ShowStatus(QStringLiteral("Sync"), 10, true);
    }
    void TearDown() override {
        HideStatus();
        ClearLangTexts();
        SetUserPromptsUI(FOldUI);
        SchemaTest::TearDown();
    }
    TUserPromptsUI FOldUI;
};

TEST_F(GooglePassPromptUi, promptShowsTheStepsTextAndReturnsTheTypedPassword) {
    QString shownPrompt;
    // Set up before InputPassword, which does not return until the dialog closes. The label is
    // copied out here because the dialog can be read only while it is up.
    auto handled = Once<TPasswordDialog>([&](TPasswordDialog* Dialog) {
        shownPrompt = Dialog->Label2->text();
        Dialog->PasswordEd->setText(QStringLiteral("typed master"));
        Dialog->OKBtn->click();
    });
    TInputPassword prompt;
    // Differs from the typed text, so the last check proves that the old value was replaced.
    prompt.Password = QStringLiteral("old");
    prompt.InputPassword();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(shownPrompt, QStringLiteral("Master password of the store:"));
    EXPECT_EQ(prompt.Password, QStringLiteral("typed master"));
}

TEST_F(GooglePassPromptUi, cancelledPromptEndsTheStepBeforeAnyPass) {
    vexatest::GoogleDriveServer drive;
    const QString folder = drive.AddFolder(QStringLiteral("VexaPlanner"), drive.RootID());
    // Encrypted under "right" while the profile below keeps "wrong", so the stored password cannot
    // open the file and the step has to ask.
    const QByteArray content =
        EncryptPassFile(QByteArray("{\"passwords\":[{\"globalId\":5,\"title\":\"Remote\"}],\"version\":1}"),
                        QByteArray("right"), PassFileKeyTable())
            .toLatin1();
    const QString file = drive.AddFile(QString::fromLatin1(PassFileTitle), folder, content);

    // A local entry the Drive file lacks, so a pass would have something to send as well as
    // something to fetch.
    TPassEntryList entries(*DB);
    TPassEntry* local = entries.AddNew();
    local->SetFieldByID(801, QStringLiteral("Local"));
    local->Store(false);

    TThreadParamList params(*DB);
    TThreadParam& profile = *params.AddNew();
    profile.SetSyncType(stGoogle);
    profile.SetName(QStringLiteral("Google"));
    profile.Params().SetValue(QStringLiteral("MasterPass"), QStringLiteral("wrong"));
    profile.Store(false);

    TGoogleDrive client;
    client.SetEndpoints(drive.URL(), drive.URL());
    client.ClientID = QStringLiteral("drive-client");
    client.ClientSecret = QStringLiteral("drive-secret");
    client.SetRefreshToken(QStringLiteral("1//refresh-0"));

    auto handled = Once<TPasswordDialog>([](TPasswordDialog* Dialog) { Dialog->CancelBtn->click(); });
    TPassStepUser user;
    // A new prompt object for each question, so a cancelled dialog has no earlier password to give
    // back as an answer.
    user.AskMasterPassword = [] {
        TInputPassword prompt;
        prompt.InputPassword();
        return prompt.Password;
    };
    int conflictsShown = 0;
    // The comma expression counts the call and then answers false; the count must stay at 0.
    user.AskConflicts = [&](std::vector<::TSyncItems>&) { return ++conflictsShown, false; };
    // Taken after the folder and file are in place, so only what the step itself sends is
    // examined. Reads are allowed, since the step may fetch the file before it asks.
    const size_t start = drive.Requests().size();
    const TPassStepResult result = SyncGooglePasswords(*DB, 7, profile, client, user);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(result, TPassStepResult::Cancelled);
    EXPECT_FALSE(drive.WroteSince(start));
    EXPECT_EQ(drive.FindByID(file).Content, content);
    EXPECT_EQ(conflictsShown, 0);
    // No pass ran: no pairs, the remote password not brought in.
    for (qint32 kind : {PassEntriesKindKey, PassFieldsKindKey, PassGroupsKindKey}) {
        // Looks under the same 7 that was passed to the step, for each of the three kinds of pair.
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(7, kind);
        EXPECT_EQ(pairs.Count(), 0) << kind;
    }
    // A second list loaded from the database, so the check sees what is stored and not the objects
    // made above.
    TPassEntryList after(*DB);
    after.LoadAll();
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(after.Get(0)->GetFieldByID(801), QStringLiteral("Local"));
}

TEST_F(GooglePassPromptUi, syncThreadAsksOnTheUserInterfaceThreadUntilStopped) {
    // The test does not start this object itself; the plain worker thread below takes its place in
    // calling AskMasterPassword.
    TSynchrThread thread;
    const TPassStepUser user = ThreadUser(thread, QStringLiteral("Google"));
    auto handled = Once<TPasswordDialog>([](TPasswordDialog* Dialog) {
        Dialog->PasswordEd->setText(QStringLiteral("from the window"));
        Dialog->OKBtn->click();
    });
    const auto ask = [&] {
        QString answer;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            answer = user.AskMasterPassword();
            done = true;
        });
        // The worker waits for a dialog that this thread has to serve, so joining straight away
        // would leave each waiting for the other. An EXPECT lets the code go on to join after a
        // timeout; returning with the worker still joinable would end the process.
        EXPECT_TRUE(vexauitest::SpinUntil([&] { return done.load(); }));
        worker.join();
        return answer;
    };
    EXPECT_EQ(ask(), QStringLiteral("from the window"));
    EXPECT_TRUE(*handled);
    // A stopped run answers as cancelled, without a window.
    thread.Terminate();
    EXPECT_TRUE(ask().isEmpty());
    EXPECT_EQ(vexauitest::VisibleTopLevel<TPasswordDialog>(), nullptr);
}

} // namespace googlepassuitest
