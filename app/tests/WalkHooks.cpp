// The hook tables of the modules, below the shell's service table: an entry
// that nothing fills hides its command or skips its step, which a module's
// own tests (filling it with a fake) cannot see. The assembled program fills
// the entries that have no stand-in of their own; the test seams whose
// empty state is the program's own behaviour stay empty, each listed here
// with what the program does instead. Then a command behind a newly filled
// entry, given as a user gives it.
#include "app/tests/WalkFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/PassEntry.h"
#include "core/items/ModuleViews.h"
#include "core/items/Attachment.h"
#include "core/items/CalendarServices.h"
#include "core/items/Task.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/model/MailAccount.h"
#include "modules/calendar/TasksForm.h"
#include "mail/transfer/MailThread.h"
#include "modules/contacts/MembershDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubForm.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/passwords/PassFrm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainForm.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QApplication>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vexawalk;

namespace {

struct THookEntry {
    const char* Name;
    bool Filled;
    // Filled entries: what would be missing; empty ones: what the program
    // does instead.
    const char* Reason;
};

// Entries the program must fill: empty, the command or step they serve is gone.
std::vector<THookEntry> ProgramFilledHooks() {
    return {
        {"TPasswordsForm::MembershipDialog", bool(TPasswordsForm::MembershipDialog),
         "the entry command and the password editor's membership button"},
        {"TRichEditFrame::ReminderTimeHook", bool(TRichEditFrame::ReminderTimeHook()),
         "the note editor's reminder command"},
        {"TNotesForm::CreateTaskFromHook", bool(TNotesForm::CreateTaskFromHook), "notes made into events"},
        {"TNotesForm::CreateToDoFromHook", bool(TNotesForm::CreateToDoFromHook), "notes made into to-dos"},
        {"TToDosForm::SendItemsHook", bool(TToDosForm::SendItemsHook), "to-dos sent by mail"},
        {"TTasksFormParts::SendItemsAsICalendar", bool(TasksFormParts().SendItemsAsICalendar),
         "the calendar's Send by mail command and the to-dos' invitation updates"},
        {"TAttachmFilesHooks::SavePendingEdits", bool(AttachmFilesHooks().SavePendingEdits),
         "the module's pending edits stored before files are added to a stored item"},
    };
}

// Test seams the program leaves empty on purpose: empty, the unit does the
// program's own thing. Were one filled, the module tests of that behaviour
// would no longer test what the program does.
std::vector<THookEntry> ProgramEmptyHooks() {
    return {
        {"TPasswordsForm::OnFetchFavicon", bool(TPasswordsForm::OnFetchFavicon),
         "the picker's site-icon button runs the form's own fetch command"},
        {"TTasksSubForm::SendInvitationsHook", bool(TTasksSubForm::SendInvitationsHook),
         "an event renamed in the Today pane goes to its participants as an iCalendar update"},
        {"TMailEngineHooks::InputLogin", bool(MailEngineHooks().InputLogin),
         "a mail account without a password asks through the program's login prompt"},
        {"TMailEngineHooks::OpenForward", bool(MailEngineHooks().OpenForward),
         "a rule's forward goes to the composer behind the mail model's seam"},
        {"TMainForm::FSyncTypeActionID", bool(TMainForm::FSyncTypeActionID),
         "the sync profiles' shortcuts come from the program's shortcut table"},
        {"TMainForm::FNewMediaPlayer", bool(TMainForm::FNewMediaPlayer),
         "the program has no media player: .mp3 sounds stay silent, .wav files play"},
        {"TTasksSubForm::EditTaskHook", bool(TTasksSubForm::EditTaskHook),
         "the Today pane edits events through the shell's event editor"},
        {"TNotesSubForm::EditItemsHook", bool(TNotesSubForm::EditItemsHook),
         "the side panel's notes open through the main window's editors"},
    };
}

// The node of the membership dialog's group with that title.
QStandardItem* WalkHooksGroupNode(TMembershDialog& Dialog, const QString& Title) {
    const QList<QStandardItem*> found = Dialog.FModel->findItems(Title, Qt::MatchExactly | Qt::MatchRecursive, 1);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

TEST_F(Walk, theProgramFillsTheModuleHooksThatWouldHideACommandAndLeavesTheTestSeamsEmpty) {
    for (const THookEntry& entry : ProgramFilledHooks())
        EXPECT_TRUE(entry.Filled) << entry.Name << " is empty: " << entry.Reason << " would be missing";
    for (const THookEntry& entry : ProgramEmptyHooks()) {
        EXPECT_TRUE(entry.Reason && *entry.Reason) << entry.Name;
        EXPECT_FALSE(entry.Filled) << entry.Name << " is filled; empty, " << entry.Reason;
    }
}

// A password entry joins a group through its editor's membership button: the
// contacts' membership dialog opens over the editor and its choice is stored.
TEST_F(Walk, thePasswordEditorsMembershipButtonPutsTheEntryIntoAGroup) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    qint64 group = 0;
    {
        TPassGroupList groups(*db);
        TPassGroup* g = groups.AddNew();
        g->SetTitle(QStringLiteral("Walk members"));
        groups.Store(false);
        group = g->idItem();
    }
    OpenFromGoMenu(vmPasswords);
    if (HasFatalFailure()) return;
    QAction* insert = Form().findChild<QAction*>(QStringLiteral("InsertPass"));
    ASSERT_NE(insert, nullptr);
    insert->trigger();
    TPassEditDialog* editor = nullptr;
    SpinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TPassEditDialog*>(w); d && d->isVisible()) editor = d;
        return editor != nullptr;
    }, 10000);
    ASSERT_NE(editor, nullptr) << "File > New password opened no password editor";
    ASSERT_TRUE(SpinUntil([&] { return editor->MembershBtn->isVisible(); }, 5000))
        << "the membership button is hidden";
    bool shown = false, found = false;
    SetModalHandler([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TMembershDialog*>(Modal);
        if (!dialog || shown) return false;
        shown = true;
        SaveScreenshot(QStringLiteral("password-membership"), dialog);
        if (QStandardItem* node = WalkHooksGroupNode(*dialog, QStringLiteral("Walk members"))) {
            found = true;
            node->setCheckState(Qt::Checked);
            dialog->OKBtn->click();
        } else {
            dialog->CancelBtn->click();
        }
        return true;
    });
    editor->MembershBtn->click();
    EXPECT_TRUE(SpinUntil([&] { return shown; }, 10000)) << "the membership dialog did not open";
    SetModalHandler({});
    EXPECT_TRUE(found) << "the dialog does not offer the password group";
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select first 1 idContact from Assignees where idTask=:P0"), group),
              editor->FidPassEntry)
        << "the membership was not stored";
    CloseDiscardingChanges(editor);
    CloseOtherWindows();
}

// The calendar's Send by mail command is offered and mails the selected
// event as an iCalendar file: a composer opens with its title and the file.
TEST_F(Walk, theCalendarsSendByMailCommandOpensAComposerWithTheEventsICalendarFile) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    TMailAccountList accounts(*db);
    AddLocalMailAccount(accounts, QStringLiteral("Walk send events"));
    qint64 id = 0;
    {
        TTaskList events(*db);
        TTask* event = events.AddNew();
        event->SetTitle(QStringLiteral("Walk mailed event"));
        const TDateTime day(TDateTime::Now().DatePart().Value() + 1);
        event->SetStartTime(TDateTime(day.Value() + 10.0 / 24));
        event->SetEndTime(TDateTime(day.Value() + 11.0 / 24));
        event->SetidCalendar(GetDefaultCalendar(*db, 0, false, true));
        event->Store(false);
        id = event->idItem();
    }
    OpenFromGoMenu(vmCalendar);
    if (HasFatalFailure()) return;
    auto* calendar = dynamic_cast<TTasksForm*>(Form().FActiveForm);
    ASSERT_NE(calendar, nullptr);
    calendar->SelectRecord(id, QString());
    ASSERT_TRUE(SpinUntil([&] { return calendar->GetSelection(false) == QString::number(id); }, 10000))
        << "the event was not selected: " << calendar->GetSelection(false).toStdString();
    calendar->UpdateCommands();
    ASSERT_TRUE(calendar->SendMailAct->isVisible()) << "Send by mail is hidden";
    ASSERT_TRUE(calendar->SendMailAct->isEnabled());
    const qsizetype before = MessageEditorsList().size();
    calendar->SendMailAct->trigger();
    ASSERT_TRUE(SpinUntil([&] { return MessageEditorsList().size() > before; }, 10000)) << "no composer opened";
    QPointer<TMessageEditForm> composer = MessageEditorsList().last();
    ASSERT_TRUE(SpinUntil([&] { return composer && composer->isVisible(); }, 5000));
    EXPECT_EQ(composer->SubjectCB->currentText(), QStringLiteral("Walk mailed event"));
    QStringList files;
    if (TAttachmentList* attachments = composer->GetAttachmentList())
        for (qsizetype i = 0; i < attachments->Count(); ++i) files << attachments->Get(i)->FileName();
    EXPECT_EQ(files, QStringList{QStringLiteral("Walk mailed event.ics")});
    CloseDiscardingChanges(composer);
    CloseOtherWindows();
}
