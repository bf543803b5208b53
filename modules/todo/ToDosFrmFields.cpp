// The custom fields page of the tasks window's preview: the grid's rows and
// their value controls, writing a row back into the previewed task (and a
// changed field name into the list's definitions), selecting cells, the
// rich-text editor of text rows, keys, date rows, links in values, drawing,
// the arrangement of heights and controls, and the column widths.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "modules/todo/FieldControls.h"
#include "modules/todo/ToDosFieldsGrid.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace {

// The program's text line height (the height of "0" in the list font),
// else the widget's own.
int ToDosFieldsLineHeight(const QWidget* Widget) {
    const int height = ProgramRowMetrics().TextHeight;
    return height > 0 ? height : QFontMetrics(Widget->font()).height();
}

// What the value cell of a row shows for the task's stored value: nothing
// for a check box, the second value for a yes/no field that does not hold
// the first, else the stored markup.
QString ToDosFieldsCellValue(TToDo& Task, const TBaseField& Field) {
    // The result goes into the grid's cell and is not stored. The Escape handling uses it to put a
    // cell back to what the task holds.
    const QString value = Task.GetFieldByIDHTML(Field.idField());
    switch (Field.GetFieldType()) {
    case ftCheckBox: return QString();
    case ftYesNo: {
        const QStringList& values = Field.Values();
        // With the values Yes and No, a stored Yes shows Yes, while No, an empty value or unknown
        // text shows No. QStringList::value gives an empty string for a missing index, so a field
        // with fewer than two values does not read out of range.
        return value == values.value(0) ? values.value(0) : values.value(1);
    }
    default: return value;
    }
}

// Value cells drawn as markup: all but dates and yes/no values.
bool ToDosFieldsDrawsMarkup(const TBaseField* Field) {
    // A row without a field counts as plain text too, so a null pointer may be passed here.
    return Field && Field->GetFieldType() != ftDate && Field->GetFieldType() != ftYesNo;
}

// The rich-text editor of a text row: its focus and its wheel.
class TToDosFieldEditorWatch : public QObject {
public:
    // The editor is the watch's parent, so both are deleted together and FEditor cannot outlive
    // its object.
    TToDosFieldEditorWatch(TToDosForm* Form, TTagEditFrame* Editor) : QObject(Editor), FForm(Form), FEditor(Editor) {
        setObjectName(QStringLiteral("FieldEditorWatch"));
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The filter sits on the text edit and on its viewport. Focus counts when the edit itself
        // gets it, while a wheel event is taken from either of them.
        if (Event->type() == QEvent::FocusIn && Watched == FEditor->RichViewEdit()) {
            FForm->FieldEditorEnter(FEditor);
        } else if (Event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
            // Returning true keeps the event from the text edit, so the wheel changes rows and
            // does not scroll the text. A purely horizontal turn has a delta of 0 and goes on as
            // usual.
            if (delta != 0 && FForm->FieldEditorWheel(FEditor, delta)) return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TToDosForm* FForm;
    TTagEditFrame* FEditor;
};

// A null control gives null, so callers pass a row's control without testing it first.
TTagEditFrame* ToDosFieldEditor(QWidget* Control) {
    return dynamic_cast<TTagEditFrame*>(Control);
}

} // namespace

// ---- Rows ---------------------------------------------------------------------------------

void TToDosForm::FillFieldRow(TToDo& Task, TBaseField* Field, int Row) {
    // Fills one row from the task: name, field and value first, then the control, which needs the
    // value already worked out. Nothing is written to the task here; WriteBackFieldRow does that
    // later from the cell or the check box.
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // The name with its definition; the value as the task holds it.
    rows.SetCell(0, Row, Field->GetName());
    rows.SetField(Row, Field);
    const QStringList& values = Field->Values();
    QString value = Task.GetFieldByIDHTML(Field->idField());
    const TFieldType type = Field->GetFieldType();
    if (type == ftYesNo && value.isEmpty()) value = values.value(1);
    // The value cell; a control the row had goes first.
    if (QWidget* old = rows.Control(Row)) {
        // The model lets go of the control before it is deleted, so no later lookup or arrangement
        // can reach it. deleteLater waits for the event loop, since the control may be inside one
        // of its own signals.
        rows.SetControl(Row, nullptr);
        old->hide();
        old->deleteLater();
    }
    rows.SetCell(1, Row, type == ftCheckBox ? QString() : value);
    // The control of its type, hidden until the arrangement places it.
    const bool readOnly = Task.GetReadOnly();
    // Stored text that is neither of the two values is shown as the second one. With Yes and No, a
    // stored Maybe first goes into the cell as it is and is replaced by No here.
    if (type == ftYesNo && value != values.value(0)) rows.SetCell(1, Row, values.value(1));
    QWidget* control = NewFieldControl(type, UserFieldsSG->viewport(), Field->idField(), values, value);
    // A type without a control of its own keeps just its cell text. A text row gets its editor
    // later, when its value cell is selected.
    if (!control) return;
    // The check list's button is left out here because ArrangeUserFields sets its enabled state on
    // each pass.
    if (type != ftCheckList) control->setEnabled(!readOnly);
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(control)) {
        frame->OnDateChange = [this](TDateFieldFrame& Sender) { FieldControlChanged(&Sender); };
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        SetComboItemHeight(box, ToDosFieldsLineHeight(UserFieldsSG));
        // The activated signal comes from the user's choice and not from setting the index in
        // code, so filling a row does not write anything back.
        connect(box, &QComboBox::activated, this, [this, box] { FieldControlChanged(box); });
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        // The clicked signal is not sent by setChecked, so ToggleFieldRow can change the box
        // without causing a second write.
        connect(check, &QCheckBox::clicked, this, [this, check] { FieldControlChanged(check); });
    } else if (auto* button = qobject_cast<QToolButton*>(control)) {
        // The row is looked up at the moment of the click and not captured, so the button still
        // finds its row if the rows have changed meanwhile.
        connect(button, &QToolButton::clicked, this,
                [this, button] { CheckListBtnClick(UserFieldsSG->Fields().RowOfControl(button)); });
    }
    rows.SetControl(Row, control);
}

void TToDosForm::FieldControlChanged(QWidget* Control) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // A control that has been taken out of the model but not yet deleted has no row, and a late
    // signal from it ends here.
    const int row = rows.RowOfControl(Control);
    if (row < 0) return;
    // A check box's state is the value; the others write their text.
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(Control)) rows.SetCell(1, row, ContactDateToStr(frame->Date()));
    else if (auto* box = qobject_cast<QComboBox*>(Control)) rows.SetCell(1, row, box->currentText());
    // The new text is in the cell before the current cell moves, because moving it runs the select
    // handlers. The column can be -1 when nothing is selected, so it is raised to 0.
    if (UserFieldsSG->CurrentRow() != row) UserFieldsSG->SetCurrentCell(std::max(UserFieldsSG->CurrentColumn(), 0), row);
    WriteBackFieldRow(row);
}

void TToDosForm::FreeUserFieldRows() {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // Names, values and fields stay in the model; just the controls go. A check box row then has
    // no state to read, which WriteBackFieldRow checks for before it stores anything.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (QWidget* control = rows.Control(row)) {
            rows.SetControl(row, nullptr);
            control->hide();
            control->deleteLater();
        }
}

void TToDosForm::FreeFieldEditors(int KeepRow) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // Date frames, combo boxes and the other controls stay. A KeepRow that matches no row, such as
    // -1, frees the editors of all rows.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (TTagEditFrame* editor = ToDosFieldEditor(rows.Control(row)); editor && row != KeepRow) {
            // It may hold the focus or be in one of its own events: it goes later.
            rows.SetControl(row, nullptr);
            editor->hide();
            editor->deleteLater();
        }
}

// ---- Writing back -------------------------------------------------------------------------

void TToDosForm::WriteBackFieldRow(int Row) {
    // Writes a row's value to the task and its name to the field definition, each only if it
    // differs. During an update or before the preview is loaded, the cells need not belong to the
    // task GetPreviewToDo returns, so nothing is written then.
    if (FUpdatingToDo || PreviewedToDoID == 0 || !FPreviewLoaded) return;
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // A negative row stands for the current one, which is how UserFieldsSGExit calls this.
    const int row = Row < 0 ? UserFieldsSG->CurrentRow() : Row;
    TBaseField* field = rows.Field(row);
    TToDo* task = GetPreviewToDo();
    if (!field || !task) return;
    try {
        // The value; a check box's state is the yes text or nothing. A
        // cell that still shows the stored value writes nothing.
        const qint32 id = field->idField();
        QString value = rows.Cell(1, row);
        bool known = true;
        if (field->GetFieldType() == ftCheckBox) {
            // Without its box (freed for another task) the row has no value to give.
            auto* check = qobject_cast<QCheckBox*>(rows.Control(row));
            known = check != nullptr;
            // The box itself holds the state, as the cell of a check box row is kept empty. A
            // cleared box gives an empty string.
            value = check && check->isChecked() ? GetLangStrItem(27, 0) : QString();
        }
        // This runs on row changes, on leaving the grid and on each edit in a text row, so the
        // comparison saves a store whenever nothing has changed.
        if (known && value != task->GetFieldByIDHTML(id) && !task->GetReadOnly()) {
            task->SetFieldByIDHTML(id, value);
            task->Store(false);
            // The stamp is made after the store, so it describes the task as it was just saved.
            FPreviewStamp = MakePreviewStamp(task);
            if (!IsKanban())
                if (const QModelIndex node = FindNodeByID(ToDosVT, task->idItem()); node.isValid()) {
                    // visualRect covers a single cell, so the rectangle is widened to the whole
                    // line; other columns of the task may show the changed field. A task that is
                    // not in the tree has no valid node and needs no repaint.
                    QRect line = ToDosVT->visualRect(node);
                    line.setLeft(0);
                    line.setRight(ToDosVT->viewport()->width());
                    ToDosVT->viewport()->update(line);
                }
        }
        // A new name of the field for the whole list; a blank one keeps the old.
        const QString name = rows.Cell(0, row);
        // The name belongs to the field definition, which all tasks of the list share, so it is
        // handled apart from the value and its read-only test.
        if (name != field->GetName()) {
            if (name.trimmed().isEmpty()) {
                rows.SetCell(0, row, field->GetName());
            } else {
                field->SetName(name);
                if (TBaseTaskList* list = task->TaskList()) list->Fields().Store(false);
            }
        }
    } catch (const std::exception& E) {
        // Most callers run inside Qt event handlers, and Qt does not support exceptions passing
        // through its event loop, so a failed store ends here with a message.
        ShowError(QString::fromUtf8(E.what()));
    }
}

bool TToDosForm::ToggleFieldRow(int Row) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    // Returns true if the row is of a type that toggles, even when its box is missing and nothing
    // changed. Callers test for a read-only task first: WriteBackFieldRow would refuse the store,
    // but the cell or box would already show the new state.
    TBaseField* field = rows.Field(Row);
    if (!field) return false;
    if (field->GetFieldType() == ftYesNo) {
        const QStringList& values = field->Values();
        // With Yes and No, a cell showing No becomes Yes and the next call turns it back to No.
        // Text that is neither value becomes Yes.
        rows.SetCell(1, Row, rows.Cell(1, Row) != values.value(0) ? values.value(0) : values.value(1));
    } else if (field->GetFieldType() == ftCheckBox) {
        auto* check = qobject_cast<QCheckBox*>(rows.Control(Row));
        if (!check) return true;
        check->setChecked(!check->isChecked());
    } else {
        return false;
    }
    // Changing a cell or calling setChecked stores nothing by itself, so the write has to be asked
    // for here.
    WriteBackFieldRow(Row);
    return true;
}

void TToDosForm::CheckListBtnClick(int Row) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    TBaseField* field = rows.Field(Row);
    if (!field || !GetPreviewToDo()) return;
    // The row becomes current before the dialog opens, so the select handler can write back the
    // row being left first.
    UserFieldsSG->SetCurrentCell(1, Row);
    // The value list as comma text keeps values with commas or blanks whole.
    const QString items = EncodeCommaText(field->Values());
    QString checked = rows.Cell(1, Row);
    // The dialog gets the present value and changes it in place. If it is cancelled, the cell and
    // the task stay as they were.
    if (!ShowCheckListDialog(this, field->GetName(), items, checked)) return;
    rows.SetCell(1, Row, checked);
    WriteBackFieldRow(Row);
    if (!IsKanban()) ToDosVT->viewport()->update();
}

// ---- Selecting cells ----------------------------------------------------------------------

void TToDosForm::UserFieldsSGSelectCell(int Column, int Row, int LeftRow) {
    // The row being left is written back (Qt has moved the current cell already).
    if (LeftRow >= 0) WriteBackFieldRow(LeftRow);
    // The grid's own editor works on names, on rows without a field and on dates.
    const TBaseField* field = UserFieldsSG->Fields().Field(Row);
    // The other value types are edited through their own control or the rich-text editor, and a
    // grid editor would lie over it. For a text row this gives true in column 0 and false in
    // column 1, provided a task is previewed.
    UserFieldsSG->SetEditing(PreviewedToDoID != 0 && (Column == 0 || !field || field->GetFieldType() == ftDate));
}

void TToDosForm::UserFieldsSGCellSelected(int Column, int Row, int PreviousRow) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    const TBaseField* field = rows.Field(Row);
    TToDo* task = GetPreviewToDo();
    const bool readOnly = !task || task->GetReadOnly();
    // The value cell of a text row gets the row's rich-text editor.
    if (Column == 1 && field && field->GetFieldType() == ftText && PreviewedToDoID != 0) {
        TTagEditFrame* editor = ToDosFieldEditor(rows.Control(Row));
        // SetText makes the edit report a change. The flag makes FieldEditorChange ignore it, so
        // that loading a text is not stored as if the user had typed it.
        FFieldEditorLoading = true;
        if (!editor) {
            editor = new TTagEditFrame(UserFieldsSG->viewport());
            editor->setObjectName(QStringLiteral("FieldTextEd"));
            editor->hide();
            editor->RichViewEdit()->setFrameShape(QFrame::NoFrame);
            editor->SetText(rows.Cell(1, Row));
            editor->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { AddTagFromNotes(Tag); };
            editor->FOnKeyDown = [this, editor](QKeyEvent* Event) { return FieldEditorKeyDown(editor, Event); };
            // Connected after the first SetText, so a new editor reports nothing until its text is
            // in place.
            connect(editor->RichViewEdit(), &QTextEdit::textChanged, this, [this, editor] { FieldEditorChange(editor); });
            auto* watch = new TToDosFieldEditorWatch(this, editor);
            editor->RichViewEdit()->installEventFilter(watch);
            // Qt delivers wheel events of a scroll area to its viewport and focus events to the
            // edit itself, hence the same filter on both.
            editor->RichViewEdit()->viewport()->installEventFilter(watch);
            // The editor must be in the model before it gets the focus below, because
            // FieldEditorEnter finds its row through the model.
            rows.SetControl(Row, editor);
        } else {
            editor->SetText(editor->GetText());
        }
        // The flag has to be cleared before the user can type, or FieldEditorChange would drop the
        // edits.
        FFieldEditorLoading = false;
        editor->RichViewEdit()->document()->setModified(false);
        editor->RichViewEdit()->setReadOnly(readOnly);
        const QRect cell = UserFieldsSG->CellRect(1, Row);
        // The place is set before the editor is shown, so it does not appear elsewhere first.
        // ArrangeUserFields uses the same offsets, and a change here belongs there too.
        editor->setGeometry(cell.left() + 9, cell.top() + 2, cell.width() - ScaleByDPI(10) - 9,
                            UserFieldsSG->RowHeight(Row));
        QWidget* focus = QApplication::focusWidget();
        // The editor takes the focus only if it is already somewhere in the preview panel. A
        // selection made while the user works in the task tree therefore does not pull the
        // keyboard away.
        if (focus && PreviewPnl->isAncestorOf(focus) && UserFieldsSG->isVisible()) {
            editor->show();
            // This calls FieldEditorEnter through the watch. The row is already the current one by
            // then, so the cell is not selected a second time.
            editor->RichViewEdit()->setFocus();
            editor->RichViewEdit()->selectAll();
        }
    }
    // Only the newly selected row keeps its rich-text editor.
    if (ToDosFieldEditor(rows.Control(Row)) && Row != PreviousRow) FreeFieldEditors(Row);
    // If the new row has no rich-text editor, the one of the former row is still in the model.
    // ArrangeUserFields hides it once it has lost the focus.
    UserFieldsSG->viewport()->update();
    ArrangeUserFields();
}

// ---- The rich-text editor of a text row ----------------------------------------------------

void TToDosForm::FieldEditorEnter(TTagEditFrame* Editor) {
    // A click straight into an editor does not pass through the grid, so the current cell is
    // brought to the editor's row here. The test for a difference keeps the selection and the
    // focus from calling each other in a loop.
    const int row = UserFieldsSG->Fields().RowOfControl(Editor);
    if (row >= 0 && (UserFieldsSG->CurrentRow() != row || UserFieldsSG->CurrentColumn() != 1))
        UserFieldsSG->SetCurrentCell(1, row);
    UserFieldsSG->viewport()->update();
}

namespace {

// Moves from an editor's row to another row; a row without a rich-text
// editor hands the keys to the grid.
void ToDosFieldEditorMove(TToDosForm& Form, int Target) {
    TToDoFieldsGrid* grid = Form.UserFieldsSG;
    // Selecting the cell runs the grid's select handlers. They write back the row being left and,
    // for a text row, create the target's editor and give it the focus.
    grid->SetCurrentCell(1, Target);
    if (ToDosFieldEditor(grid->Fields().Control(Target))) return;
    // A date row has the grid's in-place editor, which gets the keys directly. Rows with neither
    // editor leave them to the grid, where UserFieldsSGKeyDown handles them.
    if (QWidget* editor = grid->InplaceEditor()) editor->setFocus();
    else grid->setFocus();
}

} // namespace

bool TToDosForm::FieldEditorKeyDown(TTagEditFrame* Editor, QKeyEvent* Event) {
    const int row = UserFieldsSG->Fields().RowOfControl(Editor);
    // An editor already taken out of the model has no row, and its keys take their normal way.
    if (row < 0) return false;
    const int last = UserFieldsSG->RowCount() - 1;
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    int target;
    // Decides what happens when there is no row to go to. In the last row, 4 of 0 to 4, Enter
    // gives target 5: the key is used up and the row stays. Down gives 5 as well, but returns
    // false, so the text edit handles the key itself.
    bool swallow = false;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        target = row + 1;
        swallow = true;
        break;
    case Qt::Key_Down: target = row + 1; break;
    case Qt::Key_Up: target = row - 1; break;
    case Qt::Key_Tab:
        // Qt usually reports Shift+Tab as Key_Backtab, but it can also arrive as Key_Tab with the
        // Shift modifier; both go one row up.
        target = shift ? row - 1 : row + 1;
        swallow = true;
        break;
    case Qt::Key_Backtab:
        target = row - 1;
        swallow = true;
        break;
    case Qt::Key_PageUp: target = 0; break;
    case Qt::Key_PageDown: target = last; break;
    default: return false;
    }
    // Tab is never typed, Enter never breaks the line.
    if (target < 0 || target > last || target == row) return swallow;
    ToDosFieldEditorMove(*this, target);
    // The move may have released this editor, which then waits for deleteLater. Nothing may use
    // Editor from here on except to finish the current event.
    return true;
}

bool TToDosForm::FieldEditorWheel(TTagEditFrame* Editor, int Delta) {
    const int row = UserFieldsSG->Fields().RowOfControl(Editor);
    if (row < 0) return false;
    // A delta of -120 in row 2 leads to row 3, and +120 leads to row 1.
    const int target = Delta < 0 ? row + 1 : row - 1;
    if (target >= 0 && target < UserFieldsSG->RowCount()) ToDosFieldEditorMove(*this, target);
    // The wheel is used up even in the first and last row, where no move takes place, so the text
    // does not start to scroll there.
    return true;
}

void TToDosForm::FieldEditorChange(TTagEditFrame* Editor) {
    if (FFieldEditorLoading || FUpdatingToDo) return;
    const int row = UserFieldsSG->Fields().RowOfControl(Editor);
    if (row < 0) return;
    // The cell gets the text first because WriteBackFieldRow reads the cell and not the editor.
    // Each change of the text is stored right away, without waiting for Enter or a change of row.
    UserFieldsSG->Fields().SetCell(1, row, Editor->GetText());
    WriteBackFieldRow(row);
    if (!FPreviewLoaded) return;
    UserFieldsSG->viewport()->update();
    // Marks this row as the one to measure again, so it can grow or shrink while typing. It has to
    // come before ArrangeUserFields, which reads the mark and clears it.
    FieldRowChanged(row);
    ArrangeUserFields();
}

// ---- Grid events --------------------------------------------------------------------------

void TToDosForm::UserFieldsSGClick() {
    ArrangeUserFields();
}

void TToDosForm::UserFieldsSGTopLeftChanged() {
    // Scrolling changes which rows are on screen, so the controls are placed over their cells
    // again and those of rows out of view are hidden.
    ArrangeUserFields();
}

void TToDosForm::UserFieldsSGExit() {
    // Stores what was typed in the current row when the focus leaves the grid, since no change of
    // row does it in that case.
    WriteBackFieldRow(-1);
}

QString TToDosForm::UserFieldsSGGetEditMask(int Column, int Row) {
    const TBaseField* field = UserFieldsSG->Fields().Field(Row);
    if (Column != 1 || !field || field->GetFieldType() != ftDate) return QString();
    return DateEditMask.Get();
}

bool TToDosForm::UserFieldsSGKeyDown(QKeyEvent* Event) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    const int row = UserFieldsSG->CurrentRow();
    if (row < 0) return false;
    TBaseField* field = rows.Field(row);
    // Qt marks keys of the numeric keypad with a modifier of their own. Without removing it, End
    // on the keypad would fail the test for no modifiers.
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    switch (Event->key()) {
    case Qt::Key_Escape:
        // The stored value comes back before anything is written.
        if (TToDo* task = GetPreviewToDo(); task && field) {
            // Cell and date frame are both set back, as they show the same value and must agree.
            // This undoes what was typed since the row was last written back.
            rows.SetCell(1, row, ToDosFieldsCellValue(*task, *field));
            if (auto* frame = dynamic_cast<TDateFieldFrame*>(rows.Control(row))) frame->SetTextDate(rows.Cell(1, row));
            FieldRowChanged(row);
            ArrangeUserFields();
        }
        // The key is reported as not handled although the value was restored, so the grid can
        // still do its own part for Escape.
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Moving down writes back the row being left through the select handler. The last row has
        // no next one, so it is written directly.
        if (row < UserFieldsSG->RowCount() - 1) UserFieldsSG->SetCurrentCell(std::max(UserFieldsSG->CurrentColumn(), 0), row + 1);
        else WriteBackFieldRow(row);
        return true;
    case Qt::Key_End:
        // With the grid's editor off, as on a combo box or text value, End keeps its usual
        // meaning.
        if (mods != Qt::NoModifier || !UserFieldsSG->EditingOn()) return false;
        UserFieldsSG->CloseInplaceEditor();
        UserFieldsSG->ShowInplaceEditor();
        // The caret goes behind the last character and nothing is selected, so typing adds to the
        // text and does not replace it.
        if (auto* line = qobject_cast<QLineEdit*>(UserFieldsSG->InplaceEditor())) line->end(false);
        return true;
    case Qt::Key_Space: {
        if (!field || (field->GetFieldType() != ftYesNo && field->GetFieldType() != ftCheckBox)) return false;
        // A read-only task keeps its value, for the keyboard as for the mouse.
        TToDo* task = GetPreviewToDo();
        if (task && !task->GetReadOnly()) ToggleFieldRow(row);
        // Space counts as handled for a read-only task too, so the grid does not act on it.
        return true;
    }
    default: return false;
    }
}

void TToDosForm::UserFieldsSGKeyUp(QKeyEvent* /*Event*/) {
    const int row = UserFieldsSG->CurrentRow();
    const TBaseField* field = UserFieldsSG->Fields().Field(row);
    // The expected date pattern appears under the cell after each key while a date value is the
    // current cell.
    if (UserFieldsSG->CurrentColumn() != 1 || !field || field->GetFieldType() != ftDate) return;
    const QRect cell = UserFieldsSG->CellRect(1, row);
    QToolTip::showText(UserFieldsSG->viewport()->mapToGlobal(QPoint(cell.left() + 8, cell.bottom() + 1)),
                       FieldsDatePattern(), UserFieldsSG->viewport());
}

void TToDosForm::UserFieldsSGSetEditText(int Column, int Row, const QString& Text) {
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    const TBaseField* field = rows.Field(Row);
    if (Column != 1 || !field || field->GetFieldType() != ftDate) return;
    // The frame takes the date it can read; the cell keeps what was typed.
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(rows.Control(Row))) {
        frame->SetTextDate(Text);
        TToDo* task = GetPreviewToDo();
        // The enabled state is set again with each edit because it depends on the task being
        // previewed now.
        frame->setEnabled(task && !task->GetReadOnly());
    }
    const QString cleaned = ControlCharsToSpaces(Text);
    // A pasted tab or line break becomes a blank, as the value is a single line. The task is not
    // written here; that happens for instance when the row is left or the grid loses the focus.
    if (cleaned != Text) rows.SetCell(1, Row, cleaned);
    if (!IsKanban()) ToDosVT->viewport()->update();
}

// ---- Links in values ----------------------------------------------------------------------

QString TToDosForm::FieldLinkAt(const QPoint& Pos) {
    const int row = UserFieldsSG->rowAt(Pos.y());
    if (row < 0 || UserFieldsSG->columnAt(Pos.x()) != 1) return QString();
    const TBaseField* field = UserFieldsSG->Fields().Field(row);
    const QString text = UserFieldsSG->Fields().Cell(1, row);
    // An empty result means no link at this point. Dates and yes/no values are drawn as plain text
    // and contain none.
    if (!ToDosFieldsDrawsMarkup(field) || text.isEmpty()) return QString();
    const QRect cell = UserFieldsSG->CellRect(1, row);
    // A row taller than the default wraps its text and others use one line, the same choice as in
    // UserFieldsSGDrawCell. If one of them changes, the other must follow, or links would be found
    // beside the place where they are drawn.
    const bool tall = UserFieldsSG->RowHeight(row) > UserFieldsSG->DefaultRowHeight();
    const QRect area(cell.left() + 12, cell.top() + (tall ? 3 : 0), cell.width() - 12 - ScaleByDPI(10), cell.height());
    // The painter is needed just to measure the text with the grid's font. It works on a pixmap of
    // one pixel, so nothing appears on screen.
    QPixmap scratch(1, 1);
    QPainter canvas(&scratch);
    canvas.setFont(UserFieldsSG->font());
    return TagTextURLAt(canvas, text, area, tall ? DT_WORDBREAK : DT_SINGLELINE, Pos.x(), Pos.y(), tall ? 4 : 2);
}

void TToDosForm::UserFieldsSGMouseMove(const QPoint& Pos) {
    QWidget* viewport = UserFieldsSG->viewport();
    const int row = UserFieldsSG->rowAt(Pos.y());
    const int column = UserFieldsSG->columnAt(Pos.x());
    if (row < 0 || column != 1) {
        viewport->setCursor(Qt::ArrowCursor);
        // Forgetting the link makes the next visit to it read its hint text afresh.
        FFieldsHintLink.clear();
        return;
    }
    const QString link = FieldLinkAt(Pos);
    const QString text = UserFieldsSG->Fields().Cell(1, row).trimmed();
    // The hand stands for two cases: a link inside the markup, which a single click opens, and a
    // value that as a whole is a URL, which a double click opens.
    viewport->setCursor(!link.isEmpty() || IsURL(text, false) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const TBaseField* field = UserFieldsSG->Fields().Field(row);
    if (field && field->GetFieldType() == ftDate) {
        const QRect cell = UserFieldsSG->CellRect(1, row);
        QToolTip::showText(viewport->mapToGlobal(QPoint(cell.left() + 8, cell.bottom() + 1)), FieldsDatePattern(), viewport);
        return;
    }
    if (link.isEmpty() || Settings::Options::DisableTooltips) {
        FFieldsHintLink.clear();
        // Takes away the hint of a link the mouse has just left; otherwise it could stay over
        // plain text.
        QToolTip::hideText();
        return;
    }
    // The linked item's text is read once while the mouse stays on the link.
    if (link != FFieldsHintLink) {
        FFieldsHintLink = link;
        FFieldsHintText = LinkHintText(link, MainDatabase());
    }
    // An empty hint text is remembered as well, so a link without one is not looked up again with
    // every move of the mouse.
    if (FFieldsHintText.isEmpty()) return;
    // Places the hint below the pointer. With a font height of 15 it appears 8 pixels to the right
    // and 23 pixels down.
    const QPoint at = Pos + QPoint(8, UserFieldsSG->fontMetrics().height() + 8);
    // The line breaks are replaced in a copy, and the remembered text stays as it was read.
    QToolTip::showText(viewport->mapToGlobal(at), QString(FFieldsHintText).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                       viewport);
}

void TToDosForm::UserFieldsSGMouseUp(const QPoint& Pos, Qt::MouseButton Button) {
    if (Button != Qt::LeftButton) return;
    const int row = UserFieldsSG->rowAt(Pos.y());
    const int column = UserFieldsSG->columnAt(Pos.x());
    if (row < 0) return;
    if (column == 0) {
        UserFieldsSG->SetCurrentCell(0, row);
        return;
    }
    TToDo* task = GetPreviewToDo();
    if (!task) return;
    const QString link = FieldLinkAt(Pos);
    // A link goes before toggling. Check box cells are empty and yes/no cells are not searched for
    // links, so clicks on them end up here. For other types ToggleFieldRow returns false and
    // changes nothing.
    if (link.isEmpty()) {
        // A click on a yes/no or check-box value of a writable task swaps it.
        if (!task->GetReadOnly()) ToggleFieldRow(row);
        return;
    }
    try {
        // A hook that is set takes the place of OpenLink. A false result is just logged, while a
        // link whose target is gone arrives as EDeadLinkDecision with the choice whether to remove
        // it.
        if (!(OpenLinkHook ? OpenLinkHook(link) : OpenLink(link, QString(), true)))
            AddLog(QStringLiteral("The link of a field of task %1 could not be opened: %2").arg(task->idItem()).arg(link));
    } catch (const EDeadLinkDecision& Decision) {
        if (!Decision.Remove()) return;
        // The link goes from the stored value, its text stays.
        TToDoFieldsModel& rows = UserFieldsSG->Fields();
        const int current = UserFieldsSG->CurrentRow();
        TBaseField* field = rows.Field(current);
        if (!field) return;
        QString markup = task->GetFieldByIDHTML(field->idField());
        // The markup is a copy that is changed in place. If the link is not found in it, the task
        // stays untouched.
        if (!ReplaceLinkText(markup, link)) return;
        // The row's control may be an editor still holding the old markup. It goes before the
        // store, so it cannot write the removed link back.
        if (QWidget* control = rows.Control(current)) {
            rows.SetControl(current, nullptr);
            control->hide();
            control->deleteLater();
        }
        // An exception thrown inside a catch block is not caught by the other handlers of the same
        // try. The store therefore needs its own try, or its failure would leave this method.
        try {
            task->SetFieldByIDHTML(field->idField(), markup);
            task->Store(false);
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            return;
        }
        // The value was changed past the row's cell, so tasks and preview are loaded again to show
        // it.
        LoadToDos(false, QString());
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Opening the link of a field of task %1 failed: %2")
                   .arg(task->idItem())
                   .arg(QString::fromUtf8(E.what())));
    }
}

void TToDosForm::UserFieldsSGDblClick(const QPoint& Pos) {
    const int column = UserFieldsSG->columnAt(Pos.x());
    const int row = UserFieldsSG->CurrentRow();
    if (row < 0) return;
    const QString value = UserFieldsSG->Fields().Cell(1, row);
    if (column == 0) {
        // A double click on the name copies the value beside it, without markup, and not the name
        // itself.
        SetClipboardText(TagTextToPlain(value), true);
        return;
    }
    const QString text = value.trimmed();
    // The whole trimmed value must be a URL. Links within a longer text are handled by the single
    // click in UserFieldsSGMouseUp.
    if (column != 1 || !IsURL(text, false)) return;
    const QString target = NormalizeURL(text, false);
    try {
        if (!(OpenLinkHook ? OpenLinkHook(target) : OpenLink(target)))
            AddLog(QStringLiteral("The field link could not be opened: %1").arg(target));
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Opening the field link %1 failed: %2").arg(target, QString::fromUtf8(E.what())));
    }
}

// ---- Drawing ------------------------------------------------------------------------------

QString TToDosForm::UserFieldsSGCellText(int Column, int Row) const {
    const QString text = UserFieldsSG->Fields().Cell(Column, Row);
    if (Column != 0 || !text.isEmpty()) return text;
    // An empty name asks for one, unless it is being typed.
    const QWidget* editor = UserFieldsSG->InplaceEditor();
    // While a name is being typed, the focus is in the in-place editor and the grid's own hasFocus
    // is false, so both are asked.
    const bool focused = UserFieldsSG->hasFocus() || (editor && editor->hasFocus());
    const bool typing = focused && UserFieldsSG->CurrentRow() == Row && UserFieldsSG->CurrentColumn() == 0;
    // The prompt is for display and does not enter the model. The cell stays empty, and
    // WriteBackFieldRow never sees the prompt as a name.
    return typing ? QString() : GetLangStr(1987);
}

void TToDosForm::UserFieldsSGDrawCell(QPainter& Canvas, const QRect& Rect, int Column, int Row) {
    const TBaseField* field = UserFieldsSG->Fields().Field(Row);
    const bool currentName = Column == 0 && Row == UserFieldsSG->CurrentRow();
    const QPalette& palette = UserFieldsSG->palette();
    // The highlight marks the name of the current row, whichever of its cells is selected. The
    // value keeps the window colour, and an empty cell is filled as well before the method
    // returns.
    const QColor background = currentName ? palette.color(QPalette::Highlight) : ToQColor(clWindow);
    Canvas.fillRect(Rect, background);
    const QString text = UserFieldsSGCellText(Column, Row);
    if (text.isEmpty()) return;
    QColor color = Column == 0 ? (currentName ? palette.color(QPalette::HighlightedText) : ToQColor(clGrayText))
                               : palette.color(QPalette::Text);
    QFont font = UserFieldsSG->font();
    if (Column == 1 && IsURL(text.trimmed(), false)) {
        color = UsesDarkStyle() ? ToQColor(StyleColor(scCategoryPanelGroup)) : QColor(Qt::blue);
        font.setBold(false);
        font.setItalic(false);
    }
    Canvas.setFont(font);
    Canvas.setPen(color);
    const int left = Rect.left() + ScaleByDPI(Column == 0 ? 18 : 13);
    const int top = Rect.top() + ScaleByDPI(4);
    if (Column == 1 && ToDosFieldsDrawsMarkup(field)) {
        // A row is taller than the default only when ArrangeUserFields found that its text needs
        // more than one line, so the height alone decides between wrapping and an ellipsis.
        const bool tall = Rect.height() > UserFieldsSG->DefaultRowHeight();
        const QRect area(left, top, Rect.right() - ScaleByDPI(10) - left, Rect.bottom() - top);
        DrawHighlightedTagText(Canvas, text, area, tall ? DT_WORDBREAK : DT_SINGLELINE | DT_END_ELLIPSIS,
                               FindCB->text(), false, 0, tall ? 4 : 2, &background);
        return;
    }
    // Names, dates, yes/no values and rows without a field are drawn here as one plain line, so
    // markup characters in them show as they are.
    Canvas.drawText(QRect(left, top, Rect.right() - left, Rect.bottom() - top), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    text);
}

// ---- Arrangement --------------------------------------------------------------------------

void TToDosForm::FieldRowChanged(int Row) {
    // One row is remembered at a time, and a second call before the next arrangement replaces the
    // first. FFieldsHeights is the flag for measuring all rows.
    FFieldsHeightRow = Row;
}

void TToDosForm::SetFieldColumnWidths() {
    const QFontMetrics metrics(UserFieldsSG->font());
    int widest = 0;
    for (int row = 0; row < UserFieldsSG->RowCount(); ++row) {
        const QString name = UserFieldsSG->Fields().Cell(0, row);
        // An empty name is measured as the prompt drawn in its place, so that the prompt fits the
        // column.
        widest = std::max(widest, metrics.horizontalAdvance(name.isEmpty() ? GetLangStr(1987) : name));
    }
    const int name = widest + 40;
    UserFieldsSG->setColumnWidth(0, name);
    // With the widest name at 120 and a viewport of 500, the name column gets 160 and the value
    // column 500 - 160 - 41 = 299. In a viewport of 150 the result would be -51, so it is raised
    // to 1.
    UserFieldsSG->setColumnWidth(1, std::max(UserFieldsSG->viewport()->width() - name - 41, 1));
}

void TToDosForm::ArrangeUserFields() {
    // One arrangement at a time; a request meanwhile asks it to run again.
    if (FFieldsArranging) {
        // Setting heights, scroll bars and visibility can lead back here through the grid's resize
        // and scroll handlers. The request is noted and served by the loop below, without nesting.
        FFieldsAgain = true;
        return;
    }
    // A hidden grid forgets the width it was measured for. The next arrangement with the grid
    // visible then finds a different width and measures all rows.
    if (!UserFieldsSG->isVisible()) FFieldsTextWidth = -1;
    if (FUpdatingToDo || !FView || !FPreviewLoaded || !UserFieldsSG->isVisible()) return;
    FFieldsArranging = true;
    struct TGuard {
        bool& Flag;
        // Clears the flag on every way out, exceptions included. If it stayed set, all later
        // arrangements would just be noted and not carried out.
        ~TGuard() { Flag = false; }
    } guard{FFieldsArranging};
    TToDoFieldsModel& rows = UserFieldsSG->Fields();
    const int defaultHeight = UserFieldsSG->DefaultRowHeight();
    // At most three runs of heights, then places.
    for (int run = 0; run < 3; ++run) {
        // Cleared at the start of each run, so only requests made during this run lead to another.
        // The limit on runs ends the case where a scroll bar comes and goes with each new height.
        FFieldsAgain = false;
        ++FFieldsRuns;
        // Row heights: text rows as tall as their wrapped markup.
        const int top = UserFieldsSG->TopRow();
        if (top >= 0) {
            const QRect cell = UserFieldsSG->CellRect(1, top);
            const int width = cell.width() - 9 - ScaleByDPI(10);
            // Wrapping depends on the width, so a new width means measuring every row. Otherwise
            // just the row marked by FieldRowChanged is measured, and a mark of -1 matches none.
            const bool all = FFieldsHeights || width != FFieldsTextWidth;
            const int viewportWidth = UserFieldsSG->viewport()->width();
            QPixmap scratch(1, 1);
            QPainter canvas(&scratch);
            canvas.setFont(UserFieldsSG->font());
            for (int row = 0; row < rows.rowCount(); ++row) {
                if (!all && row != FFieldsHeightRow) continue;
                const TBaseField* field = rows.Field(row);
                const QString text = rows.Cell(1, row);
                int height = defaultHeight;
                if (field && field->GetFieldType() == ftText && !text.isEmpty() && width > 0) {
                    // With a default height of 24, text measured at 50 gives a row of 50 plus the
                    // scaled margin of 8. Text measured at 20 gets 24 and no margin, so the row
                    // does not count as tall.
                    height = std::max(CalcTagTextHeight(canvas, text, QRect(0, 0, width, 100000), DT_WORDBREAK, 4),
                                      defaultHeight);
                    if (height > defaultHeight) height += ScaleByDPI(8);
                }
                UserFieldsSG->SetRowHeight(row, height);
            }
            // The requests are marked as done before the scroll bars are updated, because that
            // step can change the width and call for another run.
            FFieldsHeights = false;
            FFieldsHeightRow = -1;
            FFieldsTextWidth = width;
            // A scroll bar that came or went changes the width: once more.
            UserFieldsSG->UpdateScrollBars();
            if (UserFieldsSG->viewport()->width() != viewportWidth) {
                // If this changes the value column's width, it no longer equals FFieldsTextWidth,
                // and the next run measures all rows again.
                SetFieldColumnWidths();
                FFieldsAgain = true;
            }
        }
        // The controls over their cells.
        const int first = UserFieldsSG->TopRow();
        const int lastShown = UserFieldsSG->LastVisibleRow();
        const int current = UserFieldsSG->CurrentRow();
        TToDo* task = GetPreviewToDo();
        const bool writable = task && !task->GetReadOnly();
        const QFontMetrics metrics(UserFieldsSG->font());
        for (int row = 0; row < rows.rowCount(); ++row) {
            QWidget* control = rows.Control(row);
            if (!control || !control->parentWidget()) continue;
            const QRect cell = UserFieldsSG->CellRect(1, row);
            const bool onScreen = row >= first && row <= lastShown;
            if (auto* editor = ToDosFieldEditor(control)) {
                const int height = UserFieldsSG->RowHeight(row);
                editor->setGeometry(cell.left() + 9, cell.top() + 2, std::max(cell.width() - ScaleByDPI(10) - 9, 1), height);
                // It wraps only where two lines fit.
                QTextEdit* edit = editor->RichViewEdit();
                const int margin = int(edit->document()->documentMargin());
                // With a line height of 16 and a margin of 4 the limit is 2 * (16 + 4) + 2 = 42:
                // an editor 43 high wraps, one 42 high stays on one line.
                const auto wrap = 2 * (ToDosFieldsLineHeight(UserFieldsSG) + margin) + 2 < height ? QTextEdit::WidgetWidth
                                                                                                 : QTextEdit::NoWrap;
                if (edit->lineWrapMode() != wrap) {
                    edit->setLineWrapMode(wrap);
                    // Setting the text again after the change of wrap mode makes the edit report a
                    // change, and the flag keeps FieldEditorChange from storing it.
                    FFieldEditorLoading = true;
                    editor->SetText(editor->GetText());
                    FFieldEditorLoading = false;
                }
                const bool editing = edit->hasFocus();
                // An editor that has the focus stays visible even if another row is current, so
                // the user does not lose the field while typing.
                editor->setVisible((row == current || editing) && onScreen);
                continue;
            }
            if (auto* frame = dynamic_cast<TDateFieldFrame*>(control)) {
                // The small date control sits to the right of the date text. A date with a
                // two-digit day and month is measured as a sample: if it takes 70 pixels with the
                // two blanks, the control starts 82 from the cell's left edge.
                const int x = cell.left() +
                              metrics.horizontalAdvance(ContactDateToStr(TDateTime::EncodeDate(2000, 12, 28)) + QStringLiteral("  ")) + 12;
                // The control is centred in the default height, as the date is a single line at
                // the top. With a default of 24 and a control of 20 it starts 2 pixels down.
                const int height = std::min(defaultHeight, std::max(frame->sizeHint().height(), 1));
                frame->setGeometry(x, cell.top() + (defaultHeight - height) / 2, 17, height);
            } else if (qobject_cast<QCheckBox*>(control)) {
                control->setGeometry(cell.left() + 13, cell.top() + 2, defaultHeight, defaultHeight);
            } else if (auto* box = qobject_cast<QComboBox*>(control)) {
                int widest = 0;
                // The box is as wide as its longest item plus 36, so its width does not change
                // with the chosen value.
                for (int i = 0; i < box->count(); ++i) widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
                const int height = std::min(defaultHeight, box->sizeHint().height());
                box->setGeometry(cell.left() + 9, cell.top() + (defaultHeight - height) / 2, widest + 36, height);
            } else if (control->objectName() == u"CheckListBtn") {
                const int side = std::max(defaultHeight - 2, 1);
                // The button stays inside the cell but no further right than the scaled 600. With
                // the cell ending at 400 and a row height of 24 it starts at 374.
                const int x = std::min(ScaleByDPI(600), cell.right() - UserFieldsSG->RowHeight(row) - 2);
                control->setGeometry(x, cell.top() + 1, side, side);
                // FillFieldRow leaves this button's state open, so a read-only or missing task
                // disables it here.
                control->setEnabled(writable);
            }
            // This is also the first time a new control is shown, as it stays hidden until it has
            // its place.
            control->setVisible(onScreen);
        }
        if (!FFieldsAgain) break;
    }
}

void TToDosForm::InstallFieldsGridHandlers() {
    TToDoFieldsGrid* grid = UserFieldsSG;
    // The program's grid row; the editor's text where the cell draws it.
    const int textHeight = ToDosFieldsLineHeight(grid);
    // Without a height from the program's metrics, a row is one text line plus the scaled 8.
    const int rowHeight = ProgramRowMetrics().GridRow > 0 ? ProgramRowMetrics().GridRow : textHeight + ScaleByDPI(8);
    grid->SetDefaultRowHeight(rowHeight);
    grid->FEditorLeft = ScaleByDPI(14) - 3;
    // Centres the editor's text in the row and moves it up by 2. A row height of 24 and a text
    // height of 16 give 4 - 2 = 2.
    grid->FEditorTop = (rowHeight - textHeight) / 2 - 2;
    // The two select handlers share the work: the first writes back the row being left and sets
    // the grid's editing, the second creates the editor of the row reached and arranges the
    // controls.
    grid->OnSelectCell = [this](int Column, int Row, int Left) { UserFieldsSGSelectCell(Column, Row, Left); };
    grid->OnCellSelected = [this](int Column, int Row, int Previous) { UserFieldsSGCellSelected(Column, Row, Previous); };
    grid->OnClick = [this] { UserFieldsSGClick(); };
    grid->OnTopLeftChanged = [this] { UserFieldsSGTopLeftChanged(); };
    grid->OnResize = [this] { ArrangeUserFields(); };
    grid->OnExit = [this] { UserFieldsSGExit(); };
    grid->OnDblClick = [this](const QPoint& Pos) { UserFieldsSGDblClick(Pos); };
    grid->OnMouseMove = [this](const QPoint& Pos) { UserFieldsSGMouseMove(Pos); };
    grid->OnMouseUp = [this](const QPoint& Pos, Qt::MouseButton Button) { UserFieldsSGMouseUp(Pos, Button); };
    grid->OnDrawCell = [this](QPainter& Canvas, const QRect& Rect, int Column, int Row) {
        UserFieldsSGDrawCell(Canvas, Rect, Column, Row);
    };
    grid->OnGetEditMask = [this](int Column, int Row) { return UserFieldsSGGetEditMask(Column, Row); };
    // The result tells the grid whether the key has been dealt with, so it must be passed on.
    grid->OnKeyDown = [this](QKeyEvent* Event) { return UserFieldsSGKeyDown(Event); };
    grid->OnKeyUp = [this](QKeyEvent* Event) { UserFieldsSGKeyUp(Event); };
    grid->OnSetEditText = [this](int Column, int Row, const QString& Text) { UserFieldsSGSetEditText(Column, Row, Text); };
    grid->Fields().Reset(1);
}
