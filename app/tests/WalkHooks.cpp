// The hook tables of the modules, below the shell's interfaces: an entry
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
#include "core/items/ToDo.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/model/MailAccount.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksList.h"
#include "mail/transfer/MailThread.h"
#include "modules/contacts/MembershDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/notes/NotesFrm.h"
#include "modules/notes/NotesSubForm.h"
#include "modules/passwords/PassEditDlg.h"
#include "modules/passwords/PassFrm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/shell/ProgramWindow.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QApplication>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>
#include <QToolBar>
#include <QAbstractItemView>
#include <QMimeData>
#include <QDropEvent>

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
        {"TTasksFormParts::SideBarSelect", bool(TasksFormParts().SideBarSelect),
         "the calendar's selection shown in the side panel's to-do pane"},
        {"TTasksFormParts::SideBarDrop", bool(TasksFormParts().SideBarDrop),
         "to-dos of the side panel dropped on the calendar's list"},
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
        {"TMainForm::FSyncTypeActionID", MainWindowSyncShortcutSeamFilled(),
         "the sync profiles' shortcuts come from the program's shortcut table"},
        {"TMainForm::FNewMediaPlayer", MainWindowMediaPlayerSeamFilled(),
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
    QAction* insert = Form().CommandAction(QStringLiteral("InsertPass"));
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
    auto* calendar = dynamic_cast<TTasksForm*>(Form().ActiveForm());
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

// The side panel's to-do pane beside the calendar's list: a to-do chosen in
// the list is chosen in the pane too and the other way round, and a to-do of
// the pane dropped on the list is put into the schedule from today.
TEST_F(Walk, theCalendarsListAndTheSidePanelsToDoPaneShareTheSelectionAndTakeTheirDrops) {
    TDatabase* db = MainDatabase();
    ASSERT_NE(db, nullptr);
    qint64 shown = 0, dropped = 0;
    {
        TToDoList todos(*db);
        todos.SetDefaultidList(GetDefaultToDoList(*db, 0, false, true));
        const double today = TDateTime::Now().DatePart().Value();
        TToDo* a = todos.AddNew();
        a->SetTitle(QStringLiteral("Walk side chosen"));
        a->SetStartTime(TDateTime(today + 9.0 / 24));
        a->SetEndTime(TDateTime(today + 1 + 23.0 / 24));
        a->SetShowInSchedule(true);
        TToDo* b = todos.AddNew();
        b->SetTitle(QStringLiteral("Walk side dropped"));
        todos.Store(false);
        shown = a->idItem();
        dropped = b->idItem();
    }
    OpenFromGoMenu(vmCalendar);
    if (HasFatalFailure()) return;
    auto* calendar = dynamic_cast<TTasksForm*>(Form().ActiveForm());
    ASSERT_NE(calendar, nullptr);
    QAction* listView = calendar->findChild<QAction*>(QStringLiteral("TableView"));
    ASSERT_NE(listView, nullptr) << "the calendar offers no list view";
    bool clicked = false;
    for (QObject* o : listView->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o); bar && bar->isVisible() && !clicked)
            if (QWidget* button = bar->widgetForAction(listView)) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                clicked = true;
            }
    if (!clicked) listView->trigger();
    if (calendar->ToDateDTP) calendar->ToDateDTP->SetChecked(false);
    auto* pane = dynamic_cast<TToDosSubForm*>(Form().SubForm());
    ASSERT_NE(pane, nullptr) << "the calendar module shows no to-do pane in its side panel";
    ASSERT_TRUE(SpinUntil([&] { return pane->isVisible(); }, 10000));
    pane->UpdateData();
    ASSERT_TRUE(SpinUntil([&] {
        return FindNodeByID(pane->ToDosVT, shown).isValid() && FindNodeByID(pane->ToDosVT, dropped).isValid();
    }, 10000)) << "the pane does not list the two to-dos";
    auto* list = calendar->findChild<QAbstractItemView*>(QStringLiteral("TasksVT"));
    ASSERT_NE(list, nullptr);
    // The title sits in a column of its own, right of the marks.
    QModelIndex hit;
    ASSERT_TRUE(SpinUntil([&] {
        for (int c = 0; c < list->model()->columnCount() && !hit.isValid(); ++c) {
            const QModelIndexList found = list->model()->match(list->model()->index(0, c), Qt::DisplayRole,
                                                               QStringLiteral("Walk side chosen"), 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) hit = found.front();
        }
        return list->isVisible() && hit.isValid();
    }, 10000)) << "the calendar's list shows no row of the to-do";
    // The row chosen as the list's keys choose it (a click on the offscreen
    // platform does not reach the list's selection).
    list->setFocus();
    list->scrollTo(hit);
    list->selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(SpinUntil([&] { return pane->GetSelection(false) == QString::number(shown); }, 5000))
        << "the pane chose " << pane->GetSelection(false).toStdString();

    auto clickPaneRow = [&](qint64 ID) {
        const QModelIndex row = FindNodeByID(pane->ToDosVT, ID);
        if (!row.isValid()) return false;
        pane->ToDosVT->scrollTo(row);
        const QRect rect = pane->ToDosVT->visualRect(row);
        QTest::mouseClick(pane->ToDosVT->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + rect.width() / 3, rect.center().y()));
        return SpinUntil([&] { return pane->GetFocusedToDo() && pane->GetFocusedToDo()->idItem() == ID; }, 5000);
    };
    // Back the other way: another row of the list, then the to-do in the pane.
    if (const QModelIndex other = hit.siblingAtRow(hit.row() == 0 ? 1 : 0); other.isValid()) {
        list->selectionModel()->setCurrentIndex(other,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_NE(calendar->GetSelection(false), QString::number(shown));
        // The pane still holds the to-do from above: another of its rows first.
        ASSERT_TRUE(clickPaneRow(dropped));
        ASSERT_TRUE(clickPaneRow(shown));
        EXPECT_TRUE(SpinUntil([&] { return calendar->GetSelection(false) == QString::number(shown); }, 5000))
            << "the calendar chose " << calendar->GetSelection(false).toStdString();
    }

    // The pane's row is taken up and let go over the list.
    ASSERT_TRUE(clickPaneRow(dropped));
    QMimeData data;
    QDropEvent drop(QPointF(list->viewport()->rect().center()), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The offscreen platform runs no drag of its own, and Qt hands a drop
    // only to the target of a running drag: the list's handler takes it here.
    ASSERT_NE(calendar->EventList, nullptr);
    const double dayBefore = TDateTime::Now().DatePart().Value();
    static_cast<QObject*>(calendar->EventList)->eventFilter(list->viewport(), &drop);
    const double dayAfter = TDateTime::Now().DatePart().Value();
    EXPECT_TRUE(drop.isAccepted()) << "the list did not take the pane's to-do";
    EXPECT_TRUE(SpinUntil([&] {
        return db->ReadFieldAsInteger(QStringLiteral("select ShowInSch from ToDos where idToDo=:P0"), dropped) == 1;
    }, 5000)) << "the dropped to-do is not in the schedule";
    const TDateTime start =
        db->ReadFieldAsDateTime(QStringLiteral("select StartTime from ToDos where idToDo=:P0"), dropped);
    EXPECT_TRUE(start.DatePart().Value() == dayBefore || start.DatePart().Value() == dayAfter)
        << "it does not start today";
}
