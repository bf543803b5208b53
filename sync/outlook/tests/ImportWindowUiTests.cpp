// The import's progress window offscreen: its Cancel button pressed while the
// contacts are read ends the import with false after the contacts are stored.
#include "core/items/Contact.h"
#include "core/utils/Status.h"
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookImport.h"
#include "sync/outlook/tests/OutlookDBFixture.h"
#include "ui/foundation/StatusForm.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using vexatest::OutlookDBTest;
using vexatest::TOutlookTestStore;

// Runs an import with the status window installed and clicks the window's Cancel button from
// within the provider's hook, while the import is busy. The click falls on the first message
// opened, so the test shows that the running kind is finished and the next one is not begun.
class ImportWindowTest : public OutlookDBTest {};

TEST_F(ImportWindowTest, cancelDuringContactsKeepsThemAndAnswersFalse) {
    InstallStatusForm();
    for (const char* name : {"Ann", "Bob"})
        Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Contacts")),
                            {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                             TOutlookTestStore::Text(PR_GIVEN_NAME_W, QString::fromLatin1(name))});
    Outlook->AddMessage(Outlook->FolderID(QStringLiteral("Tasks")),
                        {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Task")),
                         TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("Never imported"))});
    bool pressed = false;
    // The window exists only while the import runs, hence the test for null. The pressed flag
    // keeps the click to the first OpenMessage.
    Outlook->Provider->SetFaultHook([&](const char* Call) {
        TStatusForm* form = TStatusForm::Instance();
        if (!pressed && form && QByteArray(Call) == "OpenMessage") {
            form->CancelBtn->click();
            pressed = true;
        }
        return S_OK;
    });
    EXPECT_FALSE(ImportFromOutlook(*DB, Outlook->StoreFile, OutlookKindContacts | OutlookKindToDos, 0, 0, 0));
    Outlook->Provider->SetFaultHook(nullptr);
    EXPECT_TRUE(pressed);
    // A cancelled import must also take its window down and log off.
    EXPECT_EQ(TStatusForm::Instance(), nullptr);
    EXPECT_EQ(MAPILogOnCount(), 0);
    TContactList contacts(*DB);
    contacts.LoadAccount(1);
    // Both contacts are there, although the click came while the first was being opened.
    EXPECT_EQ(contacts.Count(), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='Never imported'")), 0);
}

} // namespace
