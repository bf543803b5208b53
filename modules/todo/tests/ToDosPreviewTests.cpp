// The tasks window's preview of the focused task and its custom fields
// grid, on the embedded database and offscreen widgets: when the preview
// loads, what it shows, the deferred load, the grid's write-back through
// its controls, keys and editors, and the splitter below the tasks.
#include "modules/todo/ToDosFrm.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/items/ItemHelpers.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDosFieldsGrid.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::ToDoDBTest;

// The form works on Program, a connection of its own, while Stored and StoredChange read through
// the fixture's DB. What they return has therefore been written to the database and is not merely
// held by the form.
class ToDosPreviewTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        // The table is replaced whole: the fixture's texts come along.
        SetLangTexts({{27, QStringLiteral("Yes|No")}, {179, QStringLiteral("Me")},
                      {243, QStringLiteral("Related items")}, {417, QStringLiteral("Main")},
                      {865, QStringLiteral("Highest|High|Higher|Normal|Lower|Low|Lowest")},
                      {1003, QStringLiteral("Storing to-dos...")}, {1901, QStringLiteral("Due")},
                      {1903, QStringLiteral("Completed")}, {1915, QStringLiteral("Priority")},
                      {1916, QStringLiteral("Category")}, {1917, QStringLiteral("Assigned to")},
                      {1918, QStringLiteral("Start")}, {1926, QStringLiteral("List")},
                      {1938, QStringLiteral("Location")}, {1961, QStringLiteral("Custom fields")},
                      {1966, QStringLiteral("Path")}, {1987, QStringLiteral("Field name")},
                      {2300, QStringLiteral("All attachments")}, {6320, QStringLiteral("Yesterday|Today|Tomorrow")},
                      {6321, QStringLiteral("%s at %s")}, {8532, QStringLiteral("Reminder")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // Hands over a plain pointer; the fixture stays the owner and has to clear it before
        // Program is destroyed.
        SetMainDatabase(Program.get());
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::QuickAdd = true;
        Settings::ToDos::DateMode = 0;
        Settings::ToDos::SplitVert = false;
        Settings::ToDos::HideNotes = false;
        HidePrivateInModule[miToDo] = false;
        // The mask is a program-wide setting and is saved before it is replaced below. Typing
        // eight digits into a date cell depends on it.
        OldDateMask = DateEditMask.Get();
        // dd.mm.yyyy as the program writes it for these formats.
        DateEditMask = QStringLiteral("90\\.90\\.0099;; ");
        // Error boxes are collected in Errors, and TearDown fails a test that left one there. The
        // collector refers to the list, so the list is declared before it and destroyed after it.
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    void TearDown() override {
        // The form goes first because it uses what is taken down below: the undo stack, the
        // settings and the database. The refresh threads are stopped before the database is closed
        // for the same reason.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::LoadLogHook = nullptr;
        // The undo stack and the previewed id are static and outlive the form. Left as they are,
        // the next test would begin with a task id from another database.
        TToDosForm::ToDosUndoStack.reset();
        TToDosForm::PreviewedToDoID = 0;
        DateEditMask = OldDateMask;
        for (auto* s : {&Settings::ToDos::FilterType, &Settings::ToDos::DateMode}) s->Reset();
        Settings::ToDos::QuickAdd.Reset();
        Settings::ToDos::SplitVert.Reset();
        Settings::ToDos::HideNotes.Reset();
        // Cleared before the connection is destroyed, so that no code finds a dangling main
        // database.
        SetMainDatabase(nullptr);
        Program.reset();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // Brings the window to the state after a normal start: shown, active, loaded, with a current
    // preview. Fields, tasks and write access are set up before this call, as the form reads them
    // here.
    void Open() {
        Form = std::make_unique<TToDosForm>();
        TToDosForm::ToDosChanged = false;
        Form->resize(1000, 700);
        Form->show();
        Form->activateWindow();
        // The keyboard tests need an active window, or no widget receives the focus. A failed
        // ASSERT leaves this function but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->UpdateData();
        // The load's deferred preview.
        QCoreApplication::sendPostedEvents(Form.get(), WM_TODOS_LOADPREVIEW);
    }
    // Adds a custom field and stores the list. The id is read from a list loaded afterwards and
    // found by name, so a test must not use one name twice.
    qint32 AddField(const QString& Name, TFieldType Type, const QStringList& Values = {}) {
        TTaskFieldList fields(*DB, itToDo);
        const qsizetype at = fields.AddField(Name, 0);
        fields.Get(at)->SetFieldType(Type);
        fields.Get(at)->SetValues(Values);
        fields.Store(false);
        TTaskFieldList again(*DB, itToDo);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }
    // Takes the write access away in the database, so it has to run before Open for the form to
    // see the task as read-only.
    void MakeReadOnly(qint64 ID) {
        Exec(QStringLiteral("update ToDoEditView set WriteAccess=0 where idToDo=%1").arg(ID));
    }
    // Focuses the task's row and lets the preview follow it.
    void Focus(qint64 ID) {
        const QModelIndex node = FindNodeByID(Form->ToDosVT, ID);
        ASSERT_TRUE(node.isValid());
        // Sets the current row and the selection together. LoadPreview then runs directly, so the
        // tests need not wait for a posted message. False does not force a load: the same task
        // with an unchanged stamp is not loaded again.
        Form->ToDosVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
        Form->LoadPreview(false);
    }
    void ShowFields() {
        // Goes through the button's handler as a click would. The grid has to be visible before
        // the tests can look at the visibility of its row controls.
        Form->UserFieldsTabBtnClick();
        ASSERT_EQ(Form->PageControl1->currentWidget(), Form->UserFieldsTS);
        ASSERT_TRUE(Grid().isVisible());
    }
    TToDoFieldsGrid& Grid() const { return *Form->UserFieldsSG; }
    // Column 0 holds the field's name and column 1 the focused task's value.
    QString Cell(int Column, int Row) const { return Grid().Fields().Cell(Column, Row); }
    // Searches by the name now shown, so after a rename the new name has to be used. The result is
    // -1 when no row has it.
    int RowOf(const QString& Name) const {
        for (int r = 0; r < Grid().RowCount(); ++r)
            if (Cell(0, r) == Name) return r;
        return -1;
    }
    // The object from the form's own view, which may hold changes that are not stored yet.
    TToDo* Task(qint64 ID) const { return static_cast<TToDo*>(Form->FView->ToDos().FindItem(ID)); }
    // The value the database holds.
    QString Stored(qint64 ID, qint32 Field) {
        // A text that no field holds marks a missing task, so a lost row cannot pass for an empty
        // value.
        auto list = Loaded(QString::number(ID));
        return list->Count() > 0 ? list->Get(0)->GetFieldByID(Field) : QStringLiteral("#missing");
    }
    // The time of the last stored change. Tests that expect no write compare it before and after,
    // with the clock moved on in between.
    TDateTime StoredChange(qint64 ID) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from ToDos where idToDo=:P0"), ID);
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
    QString OldDateMask;
};

// ---- When the preview loads ---------------------------------------------------------------

TEST_F(ToDosPreviewTest, thePreviewReloadsOnlyWhenTheFocusedTasksStampChanges) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    const qint64 b = InsertToDo(QStringLiteral("beta"));
    Open();
    Focus(a);
    EXPECT_EQ(TToDosForm::PreviewedToDoID, a);
    // The preview uses the view's own object and not a copy, so the title changed below is seen by
    // it.
    EXPECT_EQ(Form->GetPreviewToDo(), Task(a));
    EXPECT_FALSE(Form->PreviewIsStale());
    // Counts real loads; the checks below compare with this number instead of looking at the
    // content.
    const int loads = Form->FPreviewLoads;
    // The same focus again.
    Focus(a);
    EXPECT_EQ(Form->FPreviewLoads, loads);
    EXPECT_FALSE(Form->PreviewIsStale());
    // A new title gives a new change stamp.
    TDateTime::SetClockForTesting(Now + TDateTime(1.0 / 24));
    // The clock was moved on by 1/24 of a day, one hour, so the new change stamp differs from the
    // one the preview was loaded with.
    Task(a)->SetTitle(QStringLiteral("alpha renamed"));
    EXPECT_TRUE(Form->PreviewIsStale());
    // Passes the staleness on as the argument that forces a load, since the focus itself has not
    // changed.
    Form->LoadPreview(Form->PreviewIsStale());
    EXPECT_EQ(Form->FPreviewLoads, loads + 1);
    EXPECT_FALSE(Form->PreviewIsStale());
    // So does another search text, and the old one makes it current again.
    Form->FindCB->blockSignals(true);
    // Signals are blocked, so the new text starts no search and the staleness check is tested
    // alone.
    Form->FindCB->setText(QStringLiteral("alp"));
    EXPECT_TRUE(Form->PreviewIsStale());
    // Nothing was loaded in between, so the preview still belongs to the empty search text and
    // counts as current again.
    Form->FindCB->setText(QString());
    Form->FindCB->blockSignals(false);
    EXPECT_FALSE(Form->PreviewIsStale());
    // Another task.
    Focus(b);
    // One load for the renamed task and one for this task; the change of search text caused none.
    EXPECT_EQ(Form->FPreviewLoads, loads + 2);
    EXPECT_EQ(Form->GetPreviewToDo(), Task(b));
}

TEST_F(ToDosPreviewTest, withoutAFocusedTaskThePreviewIsEmptyAndTheFieldsPageGivesWayToTheDescription) {
    // The fields page needs at least one custom field; without one its button stays hidden and the
    // test could not start from it.
    AddField(QStringLiteral("Room"), ftText);
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    // Gives the description some text, so that finding it empty later shows that it was cleared.
    Exec(QStringLiteral("update ToDoEditView set Text2='Some words' where idToDo=%1").arg(a));
    Open();
    Focus(a);
    ShowFields();
    EXPECT_TRUE(Form->UserFieldsTabBtn->isVisibleTo(Form->ToDoTabBtnsPnl));
    EXPECT_TRUE(Form->UserFieldsTabBtn->isChecked());
    EXPECT_TRUE(Form->NotesMem->isEnabled());
    EXPECT_TRUE(Form->ForTagsPnl->isVisibleTo(Form->ToDoTabBtnsPnl));
    // Removes the current row without choosing another, which leaves no focused task.
    Form->ToDosVT->selectionModel()->clearCurrentIndex();
    Form->LoadPreview(false);
    EXPECT_EQ(TToDosForm::PreviewedToDoID, 0);
    EXPECT_EQ(Form->GetPreviewToDo(), nullptr);
    EXPECT_FALSE(Form->NotesMem->isEnabled());
    EXPECT_TRUE(Form->NotesMem->RichViewEdit()->toPlainText().isEmpty());
    // The fields page was open and has nothing to show now, so the description page takes its
    // place. Its button has to be checked as well, or buttons and page would disagree.
    EXPECT_EQ(Form->PageControl1->currentWidget(), Form->NotesTS);
    EXPECT_TRUE(Form->MainTabBtn->isChecked());
    EXPECT_FALSE(Form->UserFieldsTabBtn->isVisibleTo(Form->ToDoTabBtnsPnl));
    EXPECT_FALSE(Form->ForTagsPnl->isVisibleTo(Form->ToDoTabBtnsPnl));
}

TEST_F(ToDosPreviewTest, aReadOnlyTaskShowsItsValuesWithoutAnyWayToChangeThem) {
    // Four field types that place a control in the row, each of which has to be disabled by
    // itself.
    AddField(QStringLiteral("Urgent"), ftCheckBox);
    AddField(QStringLiteral("Size"), ftComboBox, {QStringLiteral("S"), QStringLiteral("M")});
    AddField(QStringLiteral("Due"), ftDate);
    AddField(QStringLiteral("Parts"), ftCheckList, {QStringLiteral("a"), QStringLiteral("b")});
    const qint64 a = InsertToDo(QStringLiteral("locked"));
    MakeReadOnly(a);
    Open();
    Focus(a);
    ShowFields();
    ASSERT_TRUE(Task(a)->GetReadOnly());
    EXPECT_TRUE(Form->NotesMem->RichViewEdit()->isReadOnly());
    EXPECT_TRUE(Form->ForTagsPnl->isVisibleTo(Form->ToDoTabBtnsPnl));
    // The tags stay readable while the button to change them is hidden. isVisibleTo asks about the
    // widget relative to the given parent, whether or not that parent is on screen.
    EXPECT_FALSE(Form->TagsBtn->isVisibleTo(Form->ForTagsPnl));
    EXPECT_TRUE(Grid().FEditorReadOnly);
    for (const char* name : {"Urgent", "Size", "Due", "Parts"}) {
        SCOPED_TRACE(name);
        QWidget* control = Grid().Fields().Control(RowOf(QString::fromLatin1(name)));
        ASSERT_NE(control, nullptr);
        // Visible but disabled: the value can still be read, and a click has no effect.
        EXPECT_TRUE(control->isVisible());
        EXPECT_FALSE(control->isEnabled());
    }
}

TEST_F(ToDosPreviewTest, severalDeferredLoadRequestsGiveOneLoadAndNoneWhileThePreviewIsCurrent) {
    InsertToDo(QStringLiteral("alpha"));
    Open();
    // Open has already delivered the first deferred load, so the test starts with a current
    // preview and no message waiting.
    ASSERT_TRUE(Form->FPreviewLoaded);
    EXPECT_FALSE(Form->FPreviewPosted);
    // A view load makes the preview old.
    Form->FPreviewLoaded = false;
    const int loads = Form->FPreviewLoads;
    // The first request posts a message and sets FPreviewPosted; the two after it find the flag
    // set and add nothing, so one load follows.
    for (int i = 0; i < 3; ++i) Form->PostPreviewLoad();
    EXPECT_TRUE(Form->FPreviewPosted);
    // Delivers just this kind of waiting event to the form, without running the whole event loop.
    QCoreApplication::sendPostedEvents(Form.get(), WM_TODOS_LOADPREVIEW);
    EXPECT_EQ(Form->FPreviewLoads, loads + 1);
    EXPECT_FALSE(Form->FPreviewPosted);
    EXPECT_TRUE(Form->FPreviewLoaded);
    // A message that finds the preview current changes nothing.
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::Type(WM_TODOS_LOADPREVIEW)));
    // This message was posted past PostPreviewLoad and its flag, so the handler itself has to see
    // that the preview is current.
    QCoreApplication::sendPostedEvents(Form.get(), WM_TODOS_LOADPREVIEW);
    EXPECT_EQ(Form->FPreviewLoads, loads + 1);
}

// ---- The custom fields grid ---------------------------------------------------------------

TEST_F(ToDosPreviewTest, aListWithoutFieldsShowsOneRowAskingForAFieldName) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    // The single row has no field behind it. Code that walks the rows has to expect null from
    // Field.
    ASSERT_EQ(Grid().RowCount(), 1);
    EXPECT_EQ(Grid().Fields().Field(0), nullptr);
    EXPECT_EQ(Form->UserFieldsSGCellText(0, 0), QStringLiteral("Field name"));
    EXPECT_FALSE(Form->FFieldsPageShown);
    EXPECT_FALSE(Form->UserFieldsTabBtn->isVisibleTo(Form->ToDoTabBtnsPnl));
}

TEST_F(ToDosPreviewTest, aYesNoFieldShowsItsSecondValueUntilSpaceSwapsAndStoresIt) {
    // The order of the values counts: the first is the yes text and the second the no text, which
    // is also shown for a task without a value.
    const qint32 billable = AddField(QStringLiteral("Billable"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 urgent = AddField(QStringLiteral("Urgent"), ftCheckBox);
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    const int row = RowOf(QStringLiteral("Billable"));
    EXPECT_EQ(Cell(1, row), QStringLiteral("No"));
    Grid().setFocus();
    // Space acts on the current row, so the row is chosen first and the grid, not an editor, is
    // given the key.
    Grid().SetCurrentCell(1, row);
    QTest::keyClick(&Grid(), Qt::Key_Space);
    EXPECT_EQ(Cell(1, row), QStringLiteral("Yes"));
    // Stored by the key press itself, without leaving the row.
    EXPECT_EQ(Stored(a, billable), QStringLiteral("Yes"));
    QTest::keyClick(&Grid(), Qt::Key_Space);
    EXPECT_EQ(Stored(a, billable), QStringLiteral("No"));
    // A check-box row toggles its box.
    const int check = RowOf(QStringLiteral("Urgent"));
    Grid().SetCurrentCell(1, check);
    QTest::keyClick(&Grid(), Qt::Key_Space);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Grid().Fields().Control(check))->isChecked());
    // The box stores the first half of text 27, "Yes", rather than a number or a flag.
    EXPECT_EQ(Stored(a, urgent), QStringLiteral("Yes"));
}

TEST_F(ToDosPreviewTest, aReadOnlyTaskKeepsItsValuesUnderSpaceAndClicks) {
    const qint32 billable = AddField(QStringLiteral("Billable"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint32 urgent = AddField(QStringLiteral("Urgent"), ftCheckBox);
    const qint64 a = InsertToDo(QStringLiteral("locked"));
    MakeReadOnly(a);
    Open();
    Focus(a);
    ShowFields();
    Grid().setFocus();
    // The stamp is read before the clock moves on an hour, so even a write of the same value would
    // show as a difference.
    const TDateTime changed = StoredChange(a);
    TDateTime::SetClockForTesting(Now + TDateTime(1.0 / 24));
    for (const char* name : {"Billable", "Urgent"}) {
        SCOPED_TRACE(name);
        const int row = RowOf(QString::fromLatin1(name));
        Grid().SetCurrentCell(1, row);
        // The key and the click are both sent to the grid, because it handles them itself and
        // cannot rely on the disabled controls to stop a change.
        QTest::keyClick(&Grid(), Qt::Key_Space);
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::NoModifier, Grid().CellRect(1, row).center() + QPoint(40, 0));
    }
    EXPECT_EQ(Cell(1, RowOf(QStringLiteral("Billable"))), QStringLiteral("No"));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Grid().Fields().Control(RowOf(QStringLiteral("Urgent"))))->isChecked());
    // No value was stored here: a yes/no field without one reads as its second value. This check
    // alone could not tell the two apart, so the change stamp is compared below.
    EXPECT_EQ(Stored(a, billable), QStringLiteral("No"));
    EXPECT_TRUE(Stored(a, urgent).isEmpty());
    EXPECT_EQ(StoredChange(a), changed);
}

TEST_F(ToDosPreviewTest, theCheckBoxStoresTheYesTextThenNothingAndMovingWithoutChangesStoresNothing) {
    // A plain row to stand on first, so that the click on the box has to change the current row.
    AddField(QStringLiteral("Note"), ftText);
    const qint32 urgent = AddField(QStringLiteral("Urgent"), ftCheckBox);
    const qint32 billable = AddField(QStringLiteral("Billable"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    const int row = RowOf(QStringLiteral("Urgent"));
    Grid().SetCurrentCell(0, RowOf(QStringLiteral("Note")));
    auto* check = qobject_cast<QCheckBox*>(Grid().Fields().Control(row));
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isVisible());
    // A click on the box of another row makes that row current and stores at once.
    const QPoint box(5, check->height() / 2);
    // The point lies five pixels from the left edge at half height, on the box itself.
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(Grid().CurrentRow(), row);
    EXPECT_EQ(Stored(a, urgent), QStringLiteral("Yes"));
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, box);
    // Unchecking removes the value instead of storing "No", so an unchecked box and an untouched
    // one look the same in the database.
    EXPECT_TRUE(Stored(a, urgent).isEmpty());
    // Moving through every cell stores nothing, the yes/no row showing its
    // second value for no value included.
    const TDateTime changed = StoredChange(a);
    // One hour on, so a write caused by moving through the cells would change the stamp.
    TDateTime::SetClockForTesting(Now + TDateTime(1.0 / 24));
    // Entering and leaving a cell starts and ends its editor, and leaving is where an unchanged
    // value might be written back.
    for (int r = 0; r < Grid().RowCount(); ++r)
        for (int c = 0; c < 2; ++c) Grid().SetCurrentCell(c, r);
    Grid().SetCurrentCell(0, 0);
    EXPECT_EQ(StoredChange(a), changed);
    EXPECT_EQ(Stored(a, billable), QStringLiteral("No"));
}

TEST_F(ToDosPreviewTest, aFieldRenamedInTheGridIsRenamedForTheWholeList) {
    // The id stays the same through the rename and is used to find the field afterwards.
    const qint32 room = AddField(QStringLiteral("Room"), ftText);
    AddField(QStringLiteral("Floor"), ftText);
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    Grid().setFocus();
    Grid().SetCurrentCell(0, RowOf(QStringLiteral("Room")));
    auto* editor = qobject_cast<QLineEdit*>(Grid().InplaceEditor());
    ASSERT_NE(editor, nullptr);
    // The typed text replaces the old name instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Office"));
    // The cell follows the typing before anything is stored. If it did not, RowOf would give -1.
    EXPECT_EQ(Cell(0, RowOf(QStringLiteral("Office"))), QStringLiteral("Office"));
    // Leaving the cell stores the name, so the list is read from the database only after this
    // move.
    Grid().SetCurrentCell(0, RowOf(QStringLiteral("Floor")));
    TTaskFieldList stored(*DB, itToDo);
    ASSERT_NE(stored.FindField(room), nullptr);
    EXPECT_EQ(stored.FindField(room)->GetName(), QStringLiteral("Office"));
    // A blank name keeps the old one.
    Grid().SetCurrentCell(0, RowOf(QStringLiteral("Floor")));
    // Taken anew, since the grid may use another editor after the cell has changed.
    editor = qobject_cast<QLineEdit*>(Grid().InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    // Leaving the blank cell brings back "Floor", in the grid and in the stored list.
    Grid().SetCurrentCell(0, RowOf(QStringLiteral("Office")));
    EXPECT_GE(RowOf(QStringLiteral("Floor")), 0);
    TTaskFieldList again(*DB, itToDo);
    EXPECT_GE(again.IndexOfFieldByName(QStringLiteral("Floor")), 0);
}

TEST_F(ToDosPreviewTest, enterMovesDownAndOnTheLastRowWritesTheTypedDateBack) {
    AddField(QStringLiteral("Room"), ftText);
    const qint32 due = AddField(QStringLiteral("Due"), ftDate);
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    Grid().setFocus();
    Grid().SetCurrentCell(0, 0);
    ASSERT_NE(Grid().InplaceEditor(), nullptr);
    // The key goes to the editor and not to the grid; the move to row 1 shows that it is passed
    // on.
    QTest::keyClick(Grid().InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(Grid().CurrentRow(), 1);
    Grid().SetCurrentCell(1, 1);
    auto* editor = qobject_cast<QLineEdit*>(Grid().InplaceEditor());
    ASSERT_NE(editor, nullptr);
    // The mask puts the dots in place, so typing has to begin at its first position: 12032024
    // becomes 12.03.2024, which is 12 March 2024.
    editor->setCursorPosition(0);
    QTest::keyClicks(editor, QStringLiteral("12032024"));
    // The date button follows the typing; nothing is stored yet.
    auto* frame = dynamic_cast<TDateFieldFrame*>(Grid().Fields().Control(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Date(), TDateTime::EncodeDate(2024, 3, 12));
    // A half-typed date must not reach the database, so the value waits for Enter or for leaving
    // the cell.
    EXPECT_TRUE(Stored(a, due).isEmpty());
    QTest::keyClick(editor, Qt::Key_Return);
    // There is no row below, so Enter stays here and writes the value instead.
    EXPECT_EQ(Grid().CurrentRow(), 1);
    EXPECT_EQ(StrToContactDate(Stored(a, due)), TDateTime::EncodeDate(2024, 3, 12));
    // Unreadable text leaves no date and keeps the text, without control characters.
    Grid().Fields().SetCell(1, 1, QStringLiteral("soon\tish"));
    // Calls the handler the way an editor change would. The tab becomes a blank, and as the text
    // is no date, the button's date turns to 0 while the text remains.
    Form->UserFieldsSGSetEditText(1, 1, QStringLiteral("soon\tish"));
    EXPECT_EQ(frame->Date(), TDateTime(0));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("soon ish"));
}

TEST_F(ToDosPreviewTest, theTextEditorStoresWhatIsTypedAndPageDownReachesADateRowThroughTheGrid) {
    const qint32 first = AddField(QStringLiteral("First"), ftText);
    AddField(QStringLiteral("Second"), ftText);
    AddField(QStringLiteral("Due"), ftDate);
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    Grid().setFocus();
    // From the name into the value: the row's editor takes the keys.
    Grid().SetCurrentCell(0, 0);
    // Moving from the name to the value of the same row gives the focus to the row's own editor,
    // as the check below requires.
    Grid().SetCurrentCell(1, 0);
    auto* editor = dynamic_cast<TTagEditFrame*>(Grid().Fields().Control(0));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->RichViewEdit()->hasFocus());
    QTest::keyClicks(editor->RichViewEdit(), QStringLiteral("abc"));
    // A text field is stored while it is typed; this differs from the date row, which waits for
    // Enter.
    EXPECT_EQ(Stored(a, first), QStringLiteral("abc"));
    // The editor passes the key on to the grid, which moves to the next row and gives the focus to
    // that row's editor.
    QTest::keyClick(editor->RichViewEdit(), Qt::Key_Down);
    EXPECT_EQ(Grid().CurrentRow(), 1);
    auto* second = dynamic_cast<TTagEditFrame*>(Grid().Fields().Control(1));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->RichViewEdit()->hasFocus());
    // Of the three rows the last is a date row, which has no text editor of this kind, so the
    // focus has to come back to the grid.
    QTest::keyClick(second->RichViewEdit(), Qt::Key_PageDown);
    EXPECT_EQ(Grid().CurrentRow(), 2);
    // The grid, or the editor of its date cell, has the keys now.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == &Grid() || (focus && focus == Grid().InplaceEditor()));
}

TEST_F(ToDosPreviewTest, theRowControlsWriteTheirValues) {
    const qint32 size = AddField(QStringLiteral("Size"), ftComboBox, {QStringLiteral("S"), QStringLiteral("M")});
    const qint32 due = AddField(QStringLiteral("Due"), ftDate);
    const qint32 parts = AddField(QStringLiteral("Parts"), ftCheckList, {QStringLiteral("two words"), QStringLiteral("c")});
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    Focus(a);
    ShowFields();
    auto* box = qobject_cast<QComboBox*>(Grid().Fields().Control(RowOf(QStringLiteral("Size"))));
    ASSERT_NE(box, nullptr);
    // Setting the index in code does not send activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand on the next line.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(Stored(a, size), QStringLiteral("M"));
    auto* frame = dynamic_cast<TDateFieldFrame*>(Grid().Fields().Control(RowOf(QStringLiteral("Due"))));
    ASSERT_NE(frame, nullptr);
    // The date row was not current. Picking a date makes it so and stores the value at once.
    frame->PickDate(TDateTime::EncodeDate(2024, 6, 1));
    EXPECT_EQ(Grid().CurrentRow(), RowOf(QStringLiteral("Due")));
    EXPECT_EQ(Stored(a, due), ContactDateToStr(TDateTime::EncodeDate(2024, 6, 1)));
    // The check list offers the values whole, blanks inside one included.
    QStringList offered;
    QString caption;
    // Set up before the button is clicked, because the click opens the dialog and returns after it
    // has closed.
    const auto handled = vexauitest::Once<TCheckListDialog>([&](TCheckListDialog* d) {
        caption = d->windowTitle();
        for (int i = 0; i < d->ListCLB->count(); ++i) {
            QListWidgetItem* item = d->ListCLB->item(i);
            offered << item->text();
            item->setCheckState(Qt::Checked);
        }
        d->OKBtn->click();
    });
    auto* button = qobject_cast<QToolButton*>(Grid().Fields().Control(RowOf(QStringLiteral("Parts"))));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(caption, QStringLiteral("Parts"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("two words"), QStringLiteral("c")}));
    // The checked values are joined with a comma and a blank. The blank inside "two words" is part
    // of the value and does not split it.
    EXPECT_EQ(Stored(a, parts), QStringLiteral("two words, c"));
}

// ---- The splitter -------------------------------------------------------------------------

TEST_F(ToDosPreviewTest, aPreviewDraggedTo50PixelsBelowTheTasksCollapsesAndHidesItsPages) {
    InsertToDo(QStringLiteral("alpha"));
    Open();
    QSplitter* splitter = Form->Splitter1;
    ASSERT_EQ(splitter->orientation(), Qt::Vertical);
    // The height the tasks and the preview share, without the handle between them; the sizes set
    // below add up to it.
    const int area = splitter->height() - splitter->handleWidth();
    // setSizes does not send the signal that a drag with the mouse sends, so the handler is called
    // directly afterwards.
    splitter->setSizes({area - 50, 50});
    Form->Splitter1Dragged();
    // A collapsed preview keeps a height of 1 and not 0, so code that asks whether it is collapsed
    // must not test for zero.
    EXPECT_EQ(Form->PreviewPnl->height(), 1);
    EXPECT_FALSE(Form->PageControl1->isVisibleTo(Form->PreviewPnl));
    // A size that leaves the tasks 150 pixels or less stops short of it.
    splitter->setSizes({100, area - 100});
    Form->Splitter1Dragged();
    // The tasks were given 100 pixels and the handler moved the border back until they had more
    // than 150. The preview is large enough again, so its pages return.
    EXPECT_GT(area - Form->PreviewPnl->height(), 150);
    EXPECT_TRUE(Form->PageControl1->isVisibleTo(Form->PreviewPnl));
}

} // namespace
