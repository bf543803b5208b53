// The Google run's master-password prompt offscreen: answered with Cancel,
// the run ends before any password pass and nothing reaches the Drive.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "sync/google/GoogleSync.h"
#include "sync/google/PassParser.h"
#include "testing/GoogleDriveServer.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

namespace googlerunuitest {

using namespace GoogleSync;
using vexauitest::Once;

// Takes a whole SyncGoogle run as far as the password prompt and judges it by the run's log, the
// Drive's requests and the stored pairs. The fixture adds nothing to its base, so the test itself
// redirects the secret store, log folder, prompts, texts and settings, and restores them at its
// end. An inner block holds the profile and the run, so these objects are gone before that
// restoring starts.
class GoogleRunUi : public vexatest::SchemaTest {};

TEST_F(GoogleRunUi, anEmptyMasterPasswordEndsTheRunBeforeAnyPasswordPass) {
    // Declared first, so that both folders outlive everything in the test that may write to them.
    vexatest::TempFolder secrets, logs;
    TSecretStore::ResetForTests(secrets.Path());
    const QString savedLogs = LogsDir;
    // The folder setting carries its own closing slash: a path such as /tmp/a is stored as
    // /tmp/a/.
    LogsDir = logs.Path() + u'/';
    const TUserPromptsUI oldUI = SetUserPromptsUI({});
    InstallUserPrompts();
    SetLangTexts({{4289, QStringLiteral("Master password:")}});
    vexatest::GoogleDriveServer drive;
    namespace C = Settings::CloudApps;
    // Sign-in and file requests both go to the one loopback server, so its request list covers the
    // two.
    for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL}) s->Set(drive.URL());
    C::GoogleClientID.Set(QStringLiteral("drive-client"));
    C::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
    // The checks below look for step names in the log text, so full logging is on during the run.
    Settings::Sync::FullLogs.Set(true);
    {
        const QString folder = drive.AddFolder(QStringLiteral("VexaPlanner"), drive.RootID());
        const QByteArray content =
            EncryptPassFile(QByteArray("{\"passwords\":[{\"globalId\":5,\"title\":\"Remote\"}],\"version\":1}"),
                            QByteArray("right"), PassFileKeyTable())
                .toLatin1();
        const QString file = drive.AddFile(QString::fromLatin1(PassFileTitle), folder, content);

        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetSyncType(stGoogle);
        profile.SetName(QStringLiteral("Google"));
        // Password entries are the only kind chosen, so no other kind's upload can blur the check
        // for writes.
        profile.SetItemTypes(ItemTypeBit(itPassEntry));
        profile.Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("1//refresh-0"));
        // Not the password the file was encrypted with, which is what brings up the prompt.
        profile.Params().SetValue(QStringLiteral("MasterPass"), QStringLiteral("wrong"));
        profile.Store(false);

        auto handled = Once<TPasswordDialog>([](TPasswordDialog* Dialog) { Dialog->CancelBtn->click(); });
        TGoogleRunUser user;
        user.Pass.AskMasterPassword = [] {
            TInputPassword prompt;
            prompt.InputPassword();
            return prompt.Password;
        };
        int conflicts = 0;
        user.AskConflicts = [&](std::vector<::TSyncItems>&) { return ++conflicts, false; };
        const size_t start = drive.Requests().size();
        QByteArray log;
        {
            // Opened before the run so that the run's lines land in it, and still alive when its
            // file is read through FileName().
            TThreadLog own(QStringLiteral("GoogleRunUi"));
            EXPECT_NO_THROW(SyncGoogle(*DB, profile, user));
            QFile f(own.FileName());
            // If the file cannot be opened the log stays empty and the SyncPassEntries check
            // fails, so the missing "Sync OK" cannot pass unnoticed for want of a log.
            if (f.open(QIODevice::ReadOnly)) log = f.readAll();
        }
        EXPECT_TRUE(*handled);
        // The first text shows that the run got as far as the password step, the second that it
        // did not report success.
        EXPECT_TRUE(log.contains("SyncPassEntries")) << log.constData();
        EXPECT_FALSE(log.contains("Sync OK"));
        EXPECT_FALSE(drive.WroteSince(start));
        EXPECT_EQ(drive.FindByID(file).Content, content);
        EXPECT_EQ(conflicts, 0);
        for (qint32 kind : {PassEntriesKindKey, PassFieldsKindKey, PassGroupsKindKey}) {
            TSyncInfoList pairs(*DB, stGoogle);
            pairs.Load(profile.idThreadParam(), kind);
            EXPECT_EQ(pairs.Count(), 0) << kind;
        }
    }
    // The checks above are all EXPECTs, which carry on after a failure. An ASSERT would return
    // early and leave these process-wide values changed for later tests.
    Settings::Sync::FullLogs.Reset();
    for (TTextSetting* s : {&C::GoogleAuthURL, &C::GoogleDriveURL, &C::GoogleClientID, &C::GoogleClientSecret})
        s->Reset();
    ClearLangTexts();
    SetUserPromptsUI(oldUI);
    LogsDir = savedLogs;
    TSecretStore::ResetForTests();
}

} // namespace googlerunuitest
