// The data password change hands the sync profiles' secrets over: a first
// password moves them from the secret store into their (enciphered) rows,
// removing it moves them back.
#include "core/db/ColumnCrypto.h"
#include "core/db/schema/Database.h"
#include "core/items/SyncProfile.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/UIValues.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// RawRow's result is searched for these two texts, so they have to be distinctive enough not to
// occur in a row by chance.
const QString PwSecretsPassword = QStringLiteral("Pw-31-Hand-Over");
const QString PwSecretsToken = QStringLiteral("Tok-31-Hand-Over");

// Follows one sync profile through setting, changing and removing the data password, and checks at
// each stage where its password and refresh token are kept. The profile is stored through the
// fixture's connection, which is then closed so that a TDatabase can open the same file. Stored
// looks into the secret store, RawRow at the columns as they lie in the table, and ExpectLoads at
// what the program gets back.
class ChangePasswordSecretsTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // The store is pointed at a temporary folder before any profile is stored, and TearDown
        // lifts this again.
        TSecretStore::ResetForTests(Secrets.Path());
        Settings::Options::DBSameUserWarning.Set(false);
        Settings::Files::FileClosed.Set(true);
        Settings::Backup::Error.Set(false);
        UIValues::Backup::FolderType.Set(0);
        UIValues::Backup::Folder.Set(QString());
        // As the program installs it at start-up.
        SetRelocateSecretsHook([](TDatabase& db) {
            TThreadParamList list(db);
            list.LoadAll();
            list.RelocateSecrets();
        });
    }
    void TearDown() override {
        SetRelocateSecretsHook(nullptr);
        // The database is closed while the secret store still points at the test's folder and
        // before the base class clears up.
        Database.reset();
        TSecretStore::ResetForTests();
        ItemDBTest::TearDown();
    }
    qint32 StoreProfile() {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(stGoogle);
        p.SetName(QStringLiteral("Calendar"));
        p.SetLogin(QStringLiteral("anna@example.org"));
        p.SetPassword(PwSecretsPassword);
        p.Params().Assign(QStringList{QStringLiteral("RefreshToken=") + PwSecretsToken});
        p.Store(false);
        return p.idThreadParam();
    }
    // The section and entry names are built from the database and profile identifiers and must
    // match those the program writes. With a wrong name every read would be empty and the checks
    // for absence would pass for no reason; the checks that do find a value guard against that.
    // Database must be open, as it supplies the identifier.
    std::optional<QString> Stored(qint32 id, const QString& key) {
        return TSecretStore::Instance().Read(QStringLiteral("database %1").arg(Database->idDB()),
                                             QStringLiteral("Sync profile %1 SYSDBA").arg(id), key);
    }
    // Reads over a plain connection that is given no data password, so enciphered columns are not
    // turned back into text. The test closes Database before each call.
    QString RawRow(qint32 id) {
        auto plain = Connect(QStringLiteral("SYSDBA"));
        const QString row =
            plain->ReadFieldAsString(QStringLiteral("select Login from ThreadView where idThread=:P0"), id) +
            plain->ReadFieldAsString(QStringLiteral("select Params from ThreadView where idThread=:P0"), id);
        return row;
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void ExpectLoads(qint32 id) {
        TThreadParamList list(*Database);
        list.Load(id);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0]->Password(), PwSecretsPassword);
        EXPECT_EQ(list[0]->Params().Values(QStringLiteral("RefreshToken")), PwSecretsToken);
    }

    std::unique_ptr<TDatabase> Database;
    TempFolder Secrets;
};

TEST_F(ChangePasswordSecretsTest, settingAndRemovingTheDataPasswordMovesTheSecretsBothWays) {
    const qint32 id = StoreProfile();
    DB.reset();
    Database = std::make_unique<TDatabase>();
    ASSERT_TRUE(
        Database->Open(DatabaseFile(), QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
    // The starting point: without a data password the secret lies in the store and not in the row.
    EXPECT_EQ(Stored(id, QStringLiteral("Password")), PwSecretsPassword);

    // A first password: into the enciphered row, out of the store.
    Database->ChangePassword(QStringLiteral("data secret"), craRijndael_256);
    EXPECT_FALSE(Stored(id, QStringLiteral("Password")).has_value());
    EXPECT_FALSE(Stored(id, QStringLiteral("RefreshToken")).has_value());
    ExpectLoads(id);
    Database->Close();
    EXPECT_FALSE(RawRow(id).contains(PwSecretsPassword));
    EXPECT_FALSE(RawRow(id).contains(PwSecretsToken));
    // From here on the file opens only along with the data password, the fourth argument.
    ASSERT_TRUE(Database->Open(DatabaseFile(), QStringLiteral("SYSDBA"), QStringLiteral("m"),
                               QStringLiteral("data secret"), false));

    // A changed password keeps them where they are.
    Database->ChangePassword(QStringLiteral("other secret"), craBlowfish);
    EXPECT_FALSE(Stored(id, QStringLiteral("Password")).has_value());
    ExpectLoads(id);

    // Removed: back into the store, out of the row.
    Database->ChangePassword(QString(), craRijndael_128);
    EXPECT_EQ(Stored(id, QStringLiteral("Password")), PwSecretsPassword);
    EXPECT_EQ(Stored(id, QStringLiteral("RefreshToken")), PwSecretsToken);
    ExpectLoads(id);
    // Closed again before the raw look at the row, which must no longer hold either secret once
    // they are back in the store.
    Database->Close();
    EXPECT_FALSE(RawRow(id).contains(PwSecretsPassword));
    EXPECT_FALSE(RawRow(id).contains(PwSecretsToken));
}

} // namespace
} // namespace vexatest
