#pragma once
// The program database made by the creation scripts, the mail module on,
// the role names and pseudo-account names installed, and the secret store's
// file backend in a folder of the test.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/tests/MailModelTestTexts.h"

#include <gtest/gtest.h>

namespace vexatest {

class MailModelDBTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        ModuleEnabled[miMail] = true;
        SetLangTexts(MailModelTestTexts());
        InstallMailModel();
    }
    void TearDown() override {
        ClearLangTexts();
        TSecretStore::ResetForTests();
        SchemaTest::TearDown();
    }

    // A stored account with the given id (0: a new one) and its folders in
    // memory only.
    TMailAccount* NewAccount(TMailAccountList& List, qint64 ID = 0, const QString& Name = QString()) {
        TMailAccount* account = List.AddNew();
        if (ID) account->SetidAccount(ID);
        if (!Name.isEmpty()) account->SetName(Name);
        account->Store(false);
        return account;
    }
    qint64 Count(const QString& SQL) { return DB->ReadFieldAsInt64(SQL); }

    TempFolder Secrets;
};

} // namespace vexatest
