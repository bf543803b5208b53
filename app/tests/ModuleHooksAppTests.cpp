// The hooks app/ fills between the contacts window and the to-do and notes
// modules, over a program database opened by the main window.
#include "app/ModuleHooks.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/Contact.h"
#include "core/items/ToDo.h"
#include "modules/contacts/ContactsForm.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Checks that installing the conversion hooks connects the contacts window to the notes entry of
// the shell's service table and to the to-do editor. The hooks are static members and the table is
// global, so TearDown empties them for the next test.
class ModuleHooksAppTest : public ShellDBTest {
protected:
    // The notes entry set by the test captures a local variable by reference. Clearing it here
    // keeps a later caller from reaching a variable that no longer exists.
    void TearDown() override {
        TContactsForm::CreateToDoFromHook = nullptr;
        TContactsForm::CreateNoteFromHook = nullptr;
        ShellServicesTable().CreateNoteFrom = {};
        ShellDBTest::TearDown();
    }
};

TEST_F(ModuleHooksAppTest, contactsBecomeNotesThroughTheNotesEntryAndToDosThroughTheToDoEditor) {
    ASSERT_TRUE(Open());
    // Both hooks must be empty at first, or the check after the install would prove nothing.
    EXPECT_FALSE(TContactsForm::CreateToDoFromHook || TContactsForm::CreateNoteFromHook);
    InstallContactsConversionHooks();
    ASSERT_TRUE(TContactsForm::CreateToDoFromHook && TContactsForm::CreateNoteFromHook);
    EXPECT_FALSE(TContactsForm::SendViaMailHook) << "no vCard writer exists: the command stays hidden";

    TContactList contacts(*MainDatabase(), false, false);
    TContact* contact = contacts.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Ann"));
    contact->SetidAccount(1);
    contact->Store(false);

    // Without the notes module's entry, no note is made.
    EXPECT_FALSE(TContactsForm::CreateNoteFromHook(QStringLiteral("Ann"), QStringLiteral("body"), *contact, true));
    struct {
        QString Title, Body;
        bool PlainText = false, Silent = false;
        TVexaItem* Source = nullptr;
        int Calls = 0;
    } note;
    ShellServicesTable().CreateNoteFrom = [&note](const QString& Title, const QString& Body, TAttachmentList*,
                                                  bool PlainText, const QString&, TVexaItem* Source, bool Silent) {
        // The braces follow the member order of the struct, where Silent stands before Source,
        // unlike the parameters. Calls is read before the assignment, so the count grows with each
        // call.
        note = {Title, Body, PlainText, Silent, Source, note.Calls + 1};
    };
    EXPECT_TRUE(TContactsForm::CreateNoteFromHook(QStringLiteral("Ann"), QStringLiteral("body"), *contact, true));
    EXPECT_EQ(note.Calls, 1);
    EXPECT_EQ(note.Title, QStringLiteral("Ann"));
    EXPECT_EQ(note.Body, QStringLiteral("body"));
    // The call passes a single flag, yet both must arrive as true.
    EXPECT_TRUE(note.PlainText && note.Silent);
    // Compares addresses: the notes entry receives the contact object itself and not a copy.
    EXPECT_EQ(note.Source, contact);

    // A silent to-do is stored at once by the to-do editor.
    const QString count = QStringLiteral("select count(*) from ToDos");
    const qint32 before = MainDatabase()->ReadFieldAsInteger(count);
    // The title is an HTML link to the contact, built from its own GetLink.
    const QString subject = QStringLiteral("<a href=\"%1\">Ann</a>").arg(contact->GetLink());
    EXPECT_TRUE(TContactsForm::CreateToDoFromHook(subject, *contact, true));
    EXPECT_EQ(MainDatabase()->ReadFieldAsInteger(count), before + 1);
}

} // namespace
} // namespace vexashelltest
