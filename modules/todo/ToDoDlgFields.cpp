// The to-do editor's custom fields page: one grid row per field definition
// of the editor's working copy, the value editor of each kind over its
// value cell, the management of the definitions, and the two store steps
// that write the definitions and the values.
#include "modules/todo/ToDoDlg.h"

#include "modules/calendar/ParticipantsField.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/todo/AssigneeFrame2.h"
#include "modules/todo/FieldControls.h"
#include "modules/contacts/ContFieldDialog.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemHelpers.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/DateTimeFormats.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Both columns use this role for different pointers: the name item holds the TBaseField, the value
// item holds the row's editor widget. Each goes in as void*, so a reader must cast by column, as
// RowField and RowEditor do.
constexpr int FieldRole = Qt::UserRole + 1;    // the row's definition in the working copy
// Zero means the definition has not been stored yet. WriteFieldDefinitions fills in the real
// identifier, and WriteFieldValues skips rows that still hold zero.
constexpr int StoredIDRole = Qt::UserRole + 2; // its identifier in the list the to-dos use
constexpr char FieldEditorProperty[] = "vexaFieldEditor";

// Answers null for a missing item and for one that never got the role, because an empty variant
// converts to a null pointer. The item does not own the definition; the working copy in FFields
// does.
TBaseField* FieldOfItem(const QTableWidgetItem* Item) {
    return Item ? static_cast<TBaseField*>(Item->data(FieldRole).value<void*>()) : nullptr;
}

// The grid's own editor mask from the program's numeric date mask, whose
// digit marks are the other way round from Qt's.
QString FieldsDateInputMask() {
    // A mask of 99/99/0000 becomes 00/00/9999. Both marks are swapped in one pass over the
    // characters; replacing one mark after the other would turn them all into the same one.
    QString mask = DateEditMask.Get();
    for (QChar& c : mask) {
        if (c == u'9') c = u'0';
        else if (c == u'0') c = u'9';
    }
    return mask;
}

// The cells: placeholders in empty cells, grey names off the selected row,
// addresses in blue.
class TFieldsDelegate : public QStyledItemDelegate {
public:
    TFieldsDelegate(TToDoDialog* Dialog, QObject* Parent) : QStyledItemDelegate(Parent), FDialog(Dialog) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The base class picks the editor widget from the cell's data. Whatever is not a line edit
        // passes through unchanged, which is why each use of the cast result is guarded.
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        auto* line = qobject_cast<QLineEdit*>(editor);
        const TBaseField* field = FDialog->RowField(Index.row());
        if (line && Index.column() == 1 && field && field->GetFieldType() == ftDate) {
            const QString mask = FieldsDateInputMask();
            if (!mask.isEmpty()) line->setInputMask(mask);
        }
        if (line) line->setTextMargins(Index.column() == 0 ? 16 : 10, 0, 0, 0);
        // Its key releases show the date pattern.
        if (line && Index.column() == 1 && field && field->GetFieldType() == ftDate) {
            line->setProperty("vexaFieldDateEditor", true);
            line->installEventFilter(FDialog);
        }
        return editor;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        // The base class copies the cell's text into the option first. FieldCellColor may then
        // replace or clear that copy, so a placeholder is painted but never becomes the cell's
        // content and is never stored.
        QStyledItemDelegate::initStyleOption(Option, Index);
        const QColor color = FDialog->FieldCellColor(Index.row(), Index.column(), Option->text);
        if (color.isValid()) Option->palette.setColor(QPalette::Text, color);
    }

private:
    TToDoDialog* FDialog;
};

} // namespace

// ---- building -------------------------------------------------------------------------------

void TToDoDialog::BuildFieldsPage() {
    auto* page = new QVBoxLayout(UserFieldsTS);
    page->setContentsMargins(6, 4, 6, 4);
    UserFieldsSG = new QTableWidget(0, 2, UserFieldsTS);
    UserFieldsSG->setObjectName(QStringLiteral("UserFieldsSG"));
    UserFieldsSG->horizontalHeader()->hide();
    UserFieldsSG->verticalHeader()->hide();
    UserFieldsSG->setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the grid is passed as the delegate's
    // parent as well.
    UserFieldsSG->setItemDelegate(new TFieldsDelegate(this, UserFieldsSG));
    UserFieldsSG->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6 + ScaleByDPI(6));
    // Rows are reordered by dragging through the vertical header.
    UserFieldsSG->verticalHeader()->setSectionsMovable(true);
    // This is only the starting state: UpdateFieldButtons switches these triggers on and off with
    // the selected cell and the read-only box.
    UserFieldsSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    UserFieldsSG->installEventFilter(this);
    // The viewport's moves give the hints and the hand over links.
    UserFieldsSG->viewport()->setMouseTracking(true);
    UserFieldsSG->viewport()->installEventFilter(this);
    UserFieldsSG->hide();
    page->addWidget(UserFieldsSG, 1);
    // The panel is a child of the viewport, so the cell rectangles that PlaceFieldEditors computes
    // can be used for it directly.
    FieldsBtnPan = new QWidget(UserFieldsSG->viewport());
    FieldsBtnPan->setObjectName(QStringLiteral("FieldsBtnPan"));
    auto* buttons = new QHBoxLayout(FieldsBtnPan);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    auto fieldButton = [&](QToolButton*& B, const char* Name, const QString& Text) {
        B = new QToolButton(FieldsBtnPan);
        B->setObjectName(QLatin1String(Name));
        B->setAutoRaise(true);
        B->setText(Text);
        buttons->addWidget(B);
    };
    fieldButton(MoveUpBtn, "MoveUpBtn", QStringLiteral("▲"));
    fieldButton(MoveDownBtn, "MoveDownBtn", QStringLiteral("▼"));
    fieldButton(DelFieldBtn, "DelFieldBtn", QStringLiteral("×"));
    FieldsBtnPan->hide();
    connect(MoveUpBtn, &QToolButton::clicked, this, [this] { MoveField(-1); });
    connect(MoveDownBtn, &QToolButton::clicked, this, [this] { MoveField(1); });
    connect(DelFieldBtn, &QToolButton::clicked, this, [this] { DelFieldBtnClick(); });
    // The signal also fires when code sets a cell's text, not just after typing. Steps that fill
    // or swap cells therefore block the grid's signals, while the text editor and the date control
    // rely on it to report their changes.
    connect(UserFieldsSG, &QTableWidget::cellChanged, this, [this](int Row, int Column) {
        UserFieldsCellChanged(Row, Column);
    });
    connect(UserFieldsSG, &QTableWidget::currentCellChanged, this, [this](int Row, int Column) {
        UserFieldsCellSelected(Row, Column);
    });
    connect(UserFieldsSG, &QTableWidget::cellClicked, this, [this](int Row, int Column) {
        // A click in the name column of a selected yes/no or check box row
        // toggles it, unless the to-do is locked.
        if (Column == 0 && !ReadOnlyCB->isChecked()) ToggleFieldValue(Row);
    });
    connect(UserFieldsSG, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Column) {
        UserFieldsDoubleClick(Row, Column);
    });
    // Dragging changes only the visual order; the logical row numbers and their items stay as they
    // were. WriteFieldDefinitions therefore asks the header for each row's visual index.
    connect(UserFieldsSG->verticalHeader(), &QHeaderView::sectionMoved, this, [this] {
        FFieldsMoved = true;
        PlaceFieldEditors();
    });
    // The add and edit actions sit in a bar of this page (the formatting
    // toolbar switches its own items with the focused text).
    auto* bar = new QToolBar(UserFieldsTS);
    bar->setObjectName(QStringLiteral("FieldsTB"));
    page->insertWidget(0, bar);
    AddField = bar->addAction(QString());
    AddField->setObjectName(QStringLiteral("AddField"));
    EditField = bar->addAction(QString());
    EditField->setObjectName(QStringLiteral("EditField"));
    AddField->setVisible(false);
    EditField->setVisible(false);
    connect(AddField, &QAction::triggered, this, [this] { AddFieldExecute(); });
    connect(EditField, &QAction::triggered, this, [this] { EditFieldExecute(); });
}

// Null for a row out of range and before the grid is built, so callers can pass currentRow() even
// when it is -1.
TBaseField* TToDoDialog::RowField(int Row) const {
    if (!UserFieldsSG || Row < 0 || Row >= UserFieldsSG->rowCount()) return nullptr;
    return FieldOfItem(UserFieldsSG->item(Row, 0));
}

// Null also for kinds that have no control of their own; their value is just the text of the cell.
QWidget* TToDoDialog::RowEditor(int Row) const {
    QTableWidgetItem* item = UserFieldsSG && Row >= 0 && Row < UserFieldsSG->rowCount() ? UserFieldsSG->item(Row, 1)
                                                                                       : nullptr;
    return item ? static_cast<QWidget*>(item->data(FieldRole).value<void*>()) : nullptr;
}

// Text comes in as the cell's content and goes out as what is to be painted. The delegate calls
// this for each cell it paints, so it must not change the grid.
QColor TToDoDialog::FieldCellColor(int Row, int Column, QString& Text) const {
    const TBaseField* field = RowField(Row);
    const TFieldType type = field ? field->GetFieldType() : ftText;
    // The kinds left out show their value through a control placed over the cell. Their text is
    // blanked below so that it does not show through beside the control.
    const bool drawn = Column == 0 || type == ftText || type == ftDate || type == ftYesNo || type == ftCheckList ||
                       type == ftInternet || type == ftPhone || type == ftAddress;
    if (Column == 1 && !drawn) Text.clear();
    const QColor grey(0x99, 0x99, 0x99);
    if (Text.isEmpty()) {
        // An empty check list gets no placeholder in its value cell, and neither does a kind whose
        // text is not drawn.
        if (!drawn || (Column == 1 && type == ftCheckList)) return QColor();
        Text = GetLangStr(Column == 0 ? 1987 : 1988);
        return grey;
    }
    if (Column == 0) return Row != UserFieldsSG->currentRow() ? grey : QColor();
    if (IsURL(Text.trimmed(), false)) return QColor(Qt::blue);
    return QColor();
}

// This locks the definitions only. Values are governed by the read-only box and the to-do's
// network state, so they can stay editable while fields cannot be added or removed. Without a
// connection the answer is locked.
bool TToDoDialog::FieldsReadOnly() const {
    return !FDB || FDB->ContFieldReadOnly() || (FFields && FFields->DefinitionsReadOnly());
}

// Rebuilds the grid from the working copy and the to-do's stored values, so cell edits that have
// not been written to the to-do are lost.
void TToDoDialog::FillUserFields() {
    // The text editor is tied to a row number, which means nothing once the rows are rebuilt.
    ReleaseFieldTextEditor();
    const QSignalBlocker block(UserFieldsSG);
    // The value editors are children of the viewport, not of the cells. Removing the rows would
    // leave them on screen, so they are released while the cells still point to them.
    for (int row = 0; row < UserFieldsSG->rowCount(); ++row)
        if (QWidget* editor = RowEditor(row)) editor->deleteLater();
    UserFieldsSG->setRowCount(0);
    // Rows map straight to positions 0 to count - 1 of the list, which relies on the enabled
    // definitions standing before the others.
    const int count = FFields ? FFields->EnabledCount() : 0;
    UserFieldsSG->setRowCount(count);
    for (int row = 0; row < count; ++row) BuildFieldRow(row, FFields->Get(row));
    UserFieldsSG->setVisible(count > 0);
    UpdateColumnWidths();
    UpdateFieldButtons();
    PlaceFieldEditors();
}

// Fills both cells of an existing row and creates the control for its kind. It can be run again
// for the same row, since the previous control is released first. Signals stay blocked so that
// filling in the cells does not count as an edit.
void TToDoDialog::BuildFieldRow(int Row, TBaseField* Field) {
    const QSignalBlocker block(UserFieldsSG);
    if (QWidget* old = RowEditor(Row)) old->deleteLater();
    auto* name = new QTableWidgetItem(Field->GetName());
    name->setData(FieldRole, QVariant::fromValue<void*>(Field));
    name->setData(StoredIDRole, Field->idField());
    UserFieldsSG->setItem(Row, 0, name);
    QString value = FToDo ? FToDo->GetFieldByIDHTML(Field->idField()) : QString();
    const TFieldType type = Field->GetFieldType();
    const QStringList& values = Field->Values();
    // The first value stands for yes and the second for no. With the values Yes and No, a stored
    // "1" or "Yes" shows Yes, and anything else, an empty value included, shows No. A list that is
    // too short gives an empty text instead of failing.
    if (type == ftYesNo) value = value == values.value(0) || value == QLatin1String("1") ? values.value(0)
                                                                                         : values.value(1);
    auto* cell = new QTableWidgetItem(value);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (type == ftDate || type == ftText || type == ftInternet || type == ftPhone) flags |= Qt::ItemIsEditable;
    cell->setFlags(flags);
    UserFieldsSG->setItem(Row, 1, cell);
    const bool readOnly = ReadOnlyCB->isChecked() || (FToDo && FToDo->GetNetworkReadOnly());
    // The result is null for a kind that needs no control; the casts below then all fail and the
    // row keeps its plain cell.
    QWidget* editor = NewFieldControl(type, UserFieldsSG->viewport(), Field->idField(), values, value);
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(editor)) {
        // The cell shows the date as the control understood it, so stored text and control agree
        // from the start.
        cell->setText(ContactDateToStr(frame->Date()));
        // The row is looked up by its control at the time of the change instead of being captured,
        // because MoveField and DelFieldBtnClick shift rows after the control was made.
        frame->OnDateChange = [this, frame](TDateFieldFrame& Sender) {
            for (int r = 0; r < UserFieldsSG->rowCount(); ++r)
                if (RowEditor(r) == frame) {
                    UserFieldsSG->item(r, 1)->setText(ContactDateToStr(Sender.Date()));
                    UserFieldsSG->setCurrentCell(r, 1);
                }
            FModified = true;
        };
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->installEventFilter(this);
        // The activated signal comes only from a choice by the user, so setting the box from code
        // does not mark the to-do as changed. The clicked signal of the check box below works the
        // same way.
        connect(box, &QComboBox::activated, this, [this] { FModified = true; });
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        connect(check, &QCheckBox::clicked, this, [this] { FModified = true; });
    } else if (auto* button = qobject_cast<QToolButton*>(editor)) {
        connect(button, &QToolButton::clicked, this, [this, button] {
            for (int r = 0; r < UserFieldsSG->rowCount(); ++r)
                if (RowEditor(r) == button) CheckListBtnClick(r);
        });
    }
    if (editor) {
        editor->setProperty(FieldEditorProperty, true);
        if (type != ftCheckList) editor->setEnabled(!readOnly);
        else editor->setEnabled(!ReadOnlyCB->isChecked());
        // The control has no position yet. PlaceFieldEditors gives it one and shows it when its
        // cell is in view.
        editor->hide();
        cell->setData(FieldRole, QVariant::fromValue<void*>(editor));
    }
}

// ---- placing and sizes ----------------------------------------------------------------------

void TToDoDialog::PlaceFieldEditors() {
    // Has to run again whenever rows, column widths, selection or row order change, because the
    // controls are laid over the cells and do not belong to them.
    if (!UserFieldsSG) return;
    const int rowHeight = UserFieldsSG->verticalHeader()->defaultSectionSize();
    const QRect visible = UserFieldsSG->viewport()->rect();
    for (int row = 0; row < UserFieldsSG->rowCount(); ++row) {
        QWidget* editor = RowEditor(row);
        if (!editor) continue;
        const QRect cell = UserFieldsSG->visualRect(UserFieldsSG->model()->index(row, 1));
        // A control is hidden when its cell is scrolled out of view or while the grid itself is
        // hidden.
        const bool shown = cell.isValid() && visible.intersects(cell) && UserFieldsSG->isVisible();
        if (auto* frame = dynamic_cast<TDateFieldFrame*>(editor)) {
            // The date button stands to the right of the date text. Today's date serves as the
            // sample for the text's width, so the button lines up in all date rows whatever they
            // hold.
            const int textWidth = editor->fontMetrics().horizontalAdvance(ContactDateToStr(TDateTime::Now())) + 12;
            frame->setGeometry(cell.left() + textWidth, cell.top() + (cell.height() - 17) / 2, 17,
                               std::min(cell.height(), ScaleByDPI(20)));
        } else if (qobject_cast<QCheckBox*>(editor)) {
            editor->setGeometry(cell.left() + 13, cell.top() + 2, rowHeight - 4, rowHeight - 4);
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The box is made as wide as its longest entry plus room for the frame and arrow, not
            // as wide as the column.
            int widest = 0;
            for (int i = 0; i < box->count(); ++i)
                widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
            const int height = box->sizeHint().height();
            box->setGeometry(cell.left() + 9, cell.top() + (cell.height() - height) / 2, widest + 36, height);
        } else {
            const int side = rowHeight - 4;
            // On the selected row the button moves left by the width of the move and delete panel,
            // which would otherwise cover it.
            const int right = row == UserFieldsSG->currentRow() && FieldsBtnPan->isVisible() ? FieldsBtnPan->width() : 0;
            editor->setGeometry(cell.right() - right - side, cell.top() + 2, side, side);
        }
        editor->setVisible(shown);
    }
    const int row = UserFieldsSG->currentRow();
    if (FFieldTextEd && FFieldTextRow >= 0) {
        const QRect cell = UserFieldsSG->visualRect(UserFieldsSG->model()->index(FFieldTextRow, 1));
        // The panel is placed only further down, so its size hint is used here. With a cell
        // starting at 100 and 300 wide and a panel of 60, the editor gets x 108 and width 231 and
        // ends at 338; the panel then starts at 339.
        const int right = FFieldTextRow == row && !ReadOnlyCB->isChecked() ? FieldsBtnPan->sizeHint().width() : 0;
        FFieldTextEd->setGeometry(cell.left() + 8, cell.top() + 5, std::max(10, cell.width() - 9 - right),
                                  std::max(10, rowHeight - 5));
        FFieldTextEd->setVisible(cell.isValid() && visible.intersects(cell) && FFieldTextRow == row);
    }
    if (row >= 0 && !ReadOnlyCB->isChecked() && UserFieldsSG->isVisible()) {
        const QRect cell = UserFieldsSG->visualRect(UserFieldsSG->model()->index(row, 1));
        // The width is read in the next line, so the panel must have its natural size first.
        // Raising it afterwards puts it above the value editors, which are its siblings on the
        // viewport.
        FieldsBtnPan->adjustSize();
        FieldsBtnPan->setGeometry(cell.right() - FieldsBtnPan->width(), cell.top(), FieldsBtnPan->width(), cell.height());
        FieldsBtnPan->show();
        FieldsBtnPan->raise();
    } else {
        FieldsBtnPan->hide();
    }
}

void TToDoDialog::UpdateColumnWidths() {
    if (!UserFieldsSG) return;
    // The name column gets the widest name plus 40, and the value column what remains less 41.
    // With a viewport of 500 and a widest name of 80, that is 120 and 339. The value column never
    // goes below 40.
    int widest = 6;
    const QFontMetrics metrics(UserFieldsSG->font());
    for (int row = 0; row < UserFieldsSG->rowCount(); ++row)
        if (QTableWidgetItem* item = UserFieldsSG->item(row, 0))
            widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    const int name = widest + 40;
    UserFieldsSG->setColumnWidth(0, name);
    UserFieldsSG->setColumnWidth(1, std::max(40, UserFieldsSG->viewport()->width() - name - 41));
}

// Brings the actions, the panel's buttons and the grid's edit triggers in line with the selected
// cell and the locks. Code that changes the selection with signals blocked must call it by hand.
void TToDoDialog::UpdateFieldButtons() {
    if (!UserFieldsSG) return;
    const bool canDefine = !FieldsReadOnly() && !ReadOnlyCB->isChecked();
    if (AddField) AddField->setEnabled(canDefine);
    // Visibility is asked relative to the page, so the answer is right even while another page of
    // the window is in front.
    if (EditField) EditField->setEnabled(canDefine && UserFieldsSG->isVisibleTo(UserFieldsTS) && UserFieldsSG->rowCount() > 0);
    const int row = UserFieldsSG->currentRow();
    MoveUpBtn->setEnabled(row > 0);
    MoveDownBtn->setEnabled(row >= 0 && row < UserFieldsSG->rowCount() - 1);
    DelFieldBtn->setEnabled(row >= 0 && canDefine);
    // The grid's own editor works on names and dates; the other kinds edit
    // through their controls.
    const TBaseField* field = RowField(row);
    // A current column of -1, when nothing is selected, counts as the name column here.
    const bool inPlace = !ReadOnlyCB->isChecked() &&
                         (UserFieldsSG->currentColumn() <= 0 || (field && field->GetFieldType() == ftDate));
    UserFieldsSG->setEditTriggers(inPlace ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    if (ReadOnlyCB->isChecked()) FieldsBtnPan->hide();
}

// ---- selecting and editing ------------------------------------------------------------------

void TToDoDialog::UserFieldsCellSelected(int Row, int Column) {
    // The grid reports row -1 when it loses its current cell, for example when its last row is
    // removed.
    if (Row < 0) return;
    const TBaseField* field = RowField(Row);
    // Moving between the two columns of one row keeps the open text editor; only a change of row
    // releases it.
    if (Row != FFieldTextRow) ReleaseFieldTextEditor();
    // The names are grey except on the selected row, so the rows left and entered both need
    // painting again.
    UserFieldsSG->viewport()->update();
    UpdateFieldButtons();
    if (Column == 1 && field && field->GetFieldType() == ftText) ShowFieldTextEditor(Row);
    PlaceFieldEditors();
}

// Does nothing unless the row holds a text field. Called again for the row already being edited,
// it keeps the editor and only refreshes its lock, place and focus.
void TToDoDialog::ShowFieldTextEditor(int Row) {
    const TBaseField* field = RowField(Row);
    QTableWidgetItem* cell = UserFieldsSG->item(Row, 1);
    if (!field || field->GetFieldType() != ftText || !cell) return;
    // A locked to-do still gets the editor, so that its text can be selected and its links used,
    // but it cannot be typed into.
    const bool readOnly = ReadOnlyCB->isChecked() || (FToDo && FToDo->GetNetworkReadOnly());
    if (!FFieldTextEd || FFieldTextRow != Row) {
        ReleaseFieldTextEditor();
        auto* editor = new TTagEditFrame(UserFieldsSG->viewport());
        editor->setObjectName(QStringLiteral("FieldTextEd"));
        editor->FSingleLine = true;
        editor->RichViewEdit()->setFrameShape(QFrame::NoFrame);
        // The text is loaded before textChanged is connected; otherwise opening the editor would
        // write straight back into the cell.
        editor->SetText(cell->text());
        editor->RichViewEdit()->document()->setModified(false);
        editor->OnInputTag = [this](TTagEditFrame*, const QString& Tag) {
            if (FToDos && FToDo) FToDos->AddTag(Tag, QString::number(FToDo->idItem()));
            FModified = true;
        };
        // Every change goes into the cell, which the store reads.
        connect(editor->RichViewEdit(), &QTextEdit::textChanged, this, [this, editor] {
            // A released editor lives on until the event loop deletes it. Comparing it with the
            // current one keeps a late change from landing in another row's cell.
            if (FFieldTextEd != editor || FFieldTextRow < 0) return;
            // Setting the cell's text raises cellChanged, and UserFieldsCellChanged then decides
            // whether the to-do counts as changed.
            if (QTableWidgetItem* item = UserFieldsSG->item(FFieldTextRow, 1)) item->setText(editor->GetText());
        });
        editor->RichViewEdit()->installEventFilter(this);
        FFieldTextEd = editor;
        FFieldTextRow = Row;
    }
    FFieldTextEd->RichViewEdit()->setReadOnly(readOnly);
    PlaceFieldEditors();
    FFieldTextEd->show();
    // The focus is taken only when this page is in front, so that selecting a row from code does
    // not pull the caret out of another page.
    if (PageControl1->currentWidget() == UserFieldsTS && FFieldTextEd->isVisible() &&
        FFieldTextEd->RichViewEdit()->isEnabled()) {
        FFieldTextEd->RichViewEdit()->setFocus();
        FFieldTextEd->RichViewEdit()->selectAll();
    }
}

// Can be called when no editor is open; it then only resets the row.
void TToDoDialog::ReleaseFieldTextEditor() {
    // The cell keeps the text; the editor goes.
    if (TTagEditFrame* editor = FFieldTextEd) {
        editor->RichViewEdit()->removeEventFilter(this);
        editor->hide();
        // Deletion is put off because this can run inside the editor's own key handling:
        // FieldTextEditorKey changes the current cell, and the selection handler comes here.
        editor->deleteLater();
    }
    // The pointer is cleared at once, without waiting for the deletion, so the other methods see
    // that no editor is open.
    FFieldTextEd = nullptr;
    FFieldTextRow = -1;
}

// Turns keys typed in a text row into moves between rows. False leaves the key to the editor, so
// ordinary typing and caret movement go on as usual.
bool TToDoDialog::FieldTextEditorKey(QKeyEvent* Event) {
    if (!FFieldTextEd || FFieldTextRow < 0) return false;
    const int row = FFieldTextRow;
    const int last = UserFieldsSG->rowCount() - 1;
    // Arrows and Enter on the numeric keypad carry an extra modifier. Without dropping it, the
    // keypad's Left and Right would fail the test for no modifiers below.
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    int target = -1;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is not used for moving and is passed on.
        if (mods & Qt::ControlModifier) return false;
        target = row + 1;
        break;
    case Qt::Key_Down: target = row + 1; break;
    case Qt::Key_Up: target = row - 1; break;
    case Qt::Key_Tab: target = mods & Qt::ShiftModifier ? row - 1 : row + 1; break;
    case Qt::Key_Backtab: target = row - 1; break;
    case Qt::Key_PageUp: target = 0; break;
    case Qt::Key_PageDown: target = last; break;
    case Qt::Key_Right:
    case Qt::Key_Left: {
        // The caret past the end or the start goes on to the next or
        // previous row.
        const QTextCursor caret = FFieldTextEd->RichViewEdit()->textCursor();
        // With a selection, or with Shift or Ctrl held, the arrows keep their usual meaning in the
        // text even at its ends.
        if (caret.hasSelection() || mods != Qt::NoModifier) return false;
        if (Event->key() == Qt::Key_Right && caret.atEnd()) target = row + 1;
        else if (Event->key() == Qt::Key_Left && caret.atStart()) target = row - 1;
        else return false;
        break;
    }
    default: return false;
    }
    // Tab never leaves the page's grid.
    if (target < 0 || target > last) return Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
    // This raises currentCellChanged, which releases the old editor and opens one for the target
    // if that is a text row. The check below relies on this having happened already.
    UserFieldsSG->setCurrentCell(target, 1);
    // A row without a text editor hands the keys to the grid.
    if (FFieldTextRow != target) UserFieldsSG->setFocus();
    return true;
}

// Answers for the value column only. A date row always gives the pattern; the other kinds give a
// hint only while the mouse is over a link.
QString TToDoDialog::FieldCellHint(const QPoint& Pos, bool& OverLink) const {
    OverLink = false;
    const int row = UserFieldsSG->rowAt(Pos.y());
    if (row < 0 || UserFieldsSG->columnAt(Pos.x()) != 1) return QString();
    const TBaseField* field = RowField(row);
    if (!field) return QString();
    if (field->GetFieldType() == ftDate) return FieldsDatePattern();
    const QTableWidgetItem* cell = UserFieldsSG->item(row, 1);
    const QString text = cell ? cell->text().trimmed() : QString();
    QString link;
    const QRect rect = UserFieldsSG->visualItemRect(cell);
    // A whole-cell address counts while the mouse is over its text.
    if (!text.isEmpty() && IsURL(text, false) &&
        Pos.x() <= rect.left() + 12 + UserFieldsSG->fontMetrics().horizontalAdvance(text))
        link = NormalizeURL(text, false);
    else if (FFieldTextEd && FFieldTextRow == row && field->GetFieldType() == ftText) {
        // A link of the text's markup under the mouse.
        QTextEdit* editor = FFieldTextEd->RichViewEdit();
        // The editor looks up links in the coordinates of its own viewport, so the position is
        // converted from the grid's.
        const QPoint at = editor->viewport()->mapFrom(UserFieldsSG->viewport(), Pos);
        const QString anchor = editor->anchorAt(at);
        if (!anchor.isEmpty()) link = anchor;
    }
    if (link.isEmpty()) return QString();
    OverLink = true;
    return LinkHintText(link, FDB.get());
}

void TToDoDialog::ShowFieldHint(const QPoint& Pos) {
    bool overLink = false;
    const QString hint = FieldCellHint(Pos, overLink);
    // The cursor is set in both cases, so that the hand goes away once the mouse leaves the link.
    UserFieldsSG->viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hint.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Below and right of the mouse, clear of its pointer.
    const QPoint at = Pos + QPoint(8, 8 + UserFieldsSG->font().pointSize());
    QToolTip::showText(UserFieldsSG->viewport()->mapToGlobal(at), QString(hint).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                       UserFieldsSG->viewport());
}

// Reached by typing in the grid, by the text editor, by the date control and by other code that
// sets a cell with signals on. Name edits mark the definitions as changed, value edits the to-do.
void TToDoDialog::UserFieldsCellChanged(int Row, int Column) {
    QTableWidgetItem* item = UserFieldsSG->item(Row, Column);
    TBaseField* field = RowField(Row);
    if (!item || !field) return;
    QString text = item->text();
    // Control characters become blanks.
    bool cleaned = false;
    // A tab or line break pasted into a value would otherwise be stored: "a", tab, "b" becomes "a
    // b".
    for (QChar& c : text)
        if (c.unicode() < 32) {
            c = u' ';
            cleaned = true;
        }
    if (cleaned) {
        // Writing the cleaned text back would raise the same signal and enter this method again.
        const QSignalBlocker block(UserFieldsSG);
        item->setText(text);
    }
    if (Column == 0) {
        // The new name stays in the cell for now; WriteFieldDefinitions reads it from there and
        // not from the working copy.
        FFieldsChanged = true;
        UpdateColumnWidths();
    } else {
        // A typed date is handed to the date control, so that it works on the date the cell shows.
        if (auto* frame = dynamic_cast<TDateFieldFrame*>(RowEditor(Row))) frame->SetTextDate(text);
        // Text equal to the stored value does not mark the to-do as changed, but it does not take
        // back a mark set earlier either.
        if (!FToDo || text != FToDo->GetFieldByIDHTML(field->idField())) FModified = true;
    }
    UpdateFieldButtons();
}

// Only the current row toggles. The answer tells the caller whether the key or click is used up,
// not whether the value really changed.
bool TToDoDialog::ToggleFieldValue(int Row) {
    TBaseField* field = RowField(Row);
    if (!field || Row != UserFieldsSG->currentRow()) return false;
    // The lock holds for the keyboard as it does for the mouse.
    if (ReadOnlyCB->isChecked() || (FToDo && FToDo->GetNetworkReadOnly())) return field->GetFieldType() == ftYesNo ||
                                                                                 field->GetFieldType() == ftCheckBox;
    if (field->GetFieldType() == ftYesNo) {
        QTableWidgetItem* cell = UserFieldsSG->item(Row, 1);
        const QStringList& values = field->Values();
        const QSignalBlocker block(UserFieldsSG);
        // Whatever is not the first value becomes the first. With Yes and No, Yes turns into No,
        // and No or an unknown text turns into Yes.
        cell->setText(cell->text() == values.value(0) ? values.value(1) : values.value(0));
        FModified = true;
        return true;
    }
    if (field->GetFieldType() == ftCheckBox)
        if (auto* check = qobject_cast<QCheckBox*>(RowEditor(Row))) {
            // Setting the state from code does not raise clicked, so the change has to be marked
            // by hand.
            check->setChecked(!check->isChecked());
            FModified = true;
            return true;
        }
    return false;
}

// The button lies over the cell and a click on it does not select the row, so the row is made
// current first. Cancelling the dialog leaves cell and to-do untouched.
void TToDoDialog::CheckListBtnClick(int Row) {
    TBaseField* field = RowField(Row);
    if (!field) return;
    UserFieldsSG->setCurrentCell(Row, 1);
    UserFieldsSG->setFocus();
    QTableWidgetItem* cell = UserFieldsSG->item(Row, 1);
    QString checked = cell->text();
    bool ok = false;
    // The service gets the values as a list, while the program's dialog wants them as one text
    // with a line per value.
    if (ToDoDialogServices().CheckList) ok = ToDoDialogServices().CheckList(this, field->GetName(), field->Values(), checked);
    else ok = ShowCheckListDialog(this, field->GetName(), field->Values().join(u'\n'), checked);
    if (!ok) return;
    cell->setText(checked);
    FModified = true;
}

// A double click in the name column is left to the grid, which starts editing there.
void TToDoDialog::UserFieldsDoubleClick(int Row, int Column) {
    if (Column != 1) return;
    QTableWidgetItem* cell = UserFieldsSG->item(Row, 1);
    const QString text = cell ? cell->text().trimmed() : QString();
    if (!IsURL(text, false)) return;
    const QString target = NormalizeURL(text, false);
    if (ToDoDialogServices().OpenLink) ToDoDialogServices().OpenLink(target);
    else OpenLink(target);
}

// ---- managing the definitions ---------------------------------------------------------------

void TToDoDialog::MoveField(int Delta) {
    // Swaps the current row with its neighbour. With A, B, C and B selected, a Delta of -1 gives
    // B, A, C. A move past either end, or without a selection, does nothing.
    const int row = UserFieldsSG->currentRow();
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= UserFieldsSG->rowCount()) return;
    ReleaseFieldTextEditor();
    // With signals blocked, the selection handler does not run for the new current cell, so the
    // buttons and editors are updated by hand at the end.
    const QSignalBlocker block(UserFieldsSG);
    for (int column = 0; column < 2; ++column) {
        // Both items are taken out before either is put back, because placing an item on an
        // occupied cell deletes the one there. The definition, the stored identifier and the
        // editor pointer travel with the items.
        QTableWidgetItem* a = UserFieldsSG->takeItem(row, column);
        QTableWidgetItem* b = UserFieldsSG->takeItem(to, column);
        UserFieldsSG->setItem(row, column, b);
        UserFieldsSG->setItem(to, column, a);
    }
    UserFieldsSG->setCurrentCell(to, UserFieldsSG->currentColumn() < 0 ? 0 : UserFieldsSG->currentColumn());
    FFieldsMoved = true;
    UpdateFieldButtons();
    PlaceFieldEditors();
}

void TToDoDialog::AddFieldExecute() {
    if (!FFields || FieldsReadOnly() || ReadOnlyCB->isChecked()) return;
    // Tells the dialog to create a definition. On OK the index is expected to hold the new
    // definition's position, and it is checked against the list before use.
    int index = -1;
    const bool ok = ToDoDialogServices().EditField ? ToDoDialogServices().EditField(this, *FFields, index)
                                                   : ExecuteContFieldDialog(this, *FFields, index, -1);
    // Confirmed or not, the definitions are written again on store.
    FFieldsChanged = true;
    if (ok && index >= 0 && index < FFields->Count()) {
        const int row = UserFieldsSG->rowCount();
        UserFieldsSG->setRowCount(row + 1);
        // The new row goes to the end of the grid. Its stored identifier is whatever the working
        // copy gave the field, and no value is written for it while that is zero.
        BuildFieldRow(row, FFields->Get(index));
        UserFieldsSG->show();
        UserFieldsSG->setCurrentCell(row, 1);
        if (UserFieldsSG->isVisible()) UserFieldsSG->setFocus();
    }
    UpdateColumnWidths();
    UpdateFieldButtons();
    PlaceFieldEditors();
}

void TToDoDialog::EditFieldExecute() {
    const int row = UserFieldsSG->currentRow();
    TBaseField* field = RowField(row);
    if (!field || FieldsReadOnly()) return;
    const QString name = UserFieldsSG->item(row, 0)->text().trimmed();
    // A name typed into the cell has not reached the working copy yet; it is passed on here so
    // that the dialog opens with it.
    if (!name.isEmpty()) field->SetName(name);
    int index = -1;
    // The dialog works with positions in the list, while the row knows only the definition's
    // pointer.
    for (qsizetype i = 0; i < FFields->Count(); ++i)
        if (FFields->Get(i) == field) index = int(i);
    if (index < 0) return;
    const bool ok = ToDoDialogServices().EditField ? ToDoDialogServices().EditField(this, *FFields, index)
                                                   : ExecuteContFieldDialog(this, *FFields, index, -1);
    if (!ok) return;
    FFieldsChanged = true;
    // The rename is already marked as a change, so the cell handler does not need to run for it.
    const QSignalBlocker block(UserFieldsSG);
    UserFieldsSG->item(row, 0)->setText(field->GetName());
    UpdateColumnWidths();
}

// Removes the field from the grid and the working copy only. The stored list loses it in
// WriteFieldDefinitions, so closing without OK keeps the definition.
void TToDoDialog::DelFieldBtnClick() {
    const int row = UserFieldsSG->currentRow();
    TBaseField* field = RowField(row);
    if (!field || FieldsReadOnly()) return;
    auto ask = [this](int Text) {
        TToDoDialogServices& services = ToDoDialogServices();
        const int flags = MB_YESNO | MB_ICONQUESTION;
        const int answer = services.Message ? services.Message(this, GetLangStr(Text), GetLangStr(82), flags)
                                            : ShowMessageBoxOwned(this, GetLangStr(Text), GetLangStr(82), flags);
        return answer == IDYES;
    };
    // For a to-do on a server the question is asked every time, without looking for values in use.
    if (TaskDialogOnServer(*FDB)) {
        if (!ask(614)) return;
    } else if (field->idField() != 0) {
        // Asked only when some to-do holds a value for the field.
        TToDoList all(*FDB);
        all.LoadAll();
        bool used = false;
        // One to-do with a value is enough, so the search stops there. A definition with
        // identifier zero skips it altogether, since no stored value can refer to it.
        for (qsizetype i = 0; i < all.Count() && !used; ++i)
            used = !all.Get(i)->GetFieldByID(field->idField()).isEmpty();
        if (used && !ask(615)) return;
    }
    // The control is found through the row's cell, so it must be released before the row goes.
    if (QWidget* editor = RowEditor(row)) editor->deleteLater();
    ReleaseFieldTextEditor();
    {
        const QSignalBlocker block(UserFieldsSG);
        UserFieldsSG->removeRow(row);
    }
    for (qsizetype i = 0; i < FFields->Count(); ++i)
        if (FFields->Get(i) == field) {
            // The row is already gone by now, so no cell is left holding the pointer that this
            // makes invalid.
            FFields->Delete(i);
            break;
        }
    if (UserFieldsSG->rowCount() == 0) UserFieldsSG->hide();
    else UserFieldsSG->setCurrentCell(std::min(row, UserFieldsSG->rowCount() - 1), 0);
    FFieldsChanged = true;
    UpdateColumnWidths();
    UpdateFieldButtons();
    PlaceFieldEditors();
}

// ---- store steps ------------------------------------------------------------------------------

void TToDoDialog::WriteFieldDefinitions() {
    // Carries the grid over to the list the to-dos use: removed fields go, new ones are added,
    // names, kinds and values follow, then the order. It has to run before WriteFieldValues, which
    // needs the identifiers assigned here.
    if (!FFieldsChanged && !FFieldsMoved) return;
    TTaskFieldList& stored = FToDos->Fields();
    const bool gridShown = UserFieldsSG->rowCount() > 0;
    bool removedValue = false;
    // The rows' identifiers are noted before the transaction, because new ones are filled in along
    // the way and have to be taken back on failure.
    QList<qint32> rowIDs;
    for (int row = 0; row < UserFieldsSG->rowCount(); ++row)
        rowIDs << UserFieldsSG->item(row, 0)->data(StoredIDRole).toInt();
    TWriteTransaction tr(*FDB);
    try {
        if (FFieldsChanged) {
            // The to-do is deleted from its list and loaded afresh after the commit, so its
            // pending edits must be in the database before that.
            FToDo->Store(true);
            // Counting down keeps the positions still to be visited valid when an entry is taken
            // out.
            for (qsizetype i = stored.EnabledCount() - 1; i >= 0; --i) {
                TBaseField* field = stored.Get(i);
                bool present = false;
                // Matching goes by stored identifier, not by name, so a renamed field counts as
                // present. Zero never matches, since rows for new fields carry it too.
                for (int row = 0; row < UserFieldsSG->rowCount() && !present; ++row)
                    present = UserFieldsSG->item(row, 0)->data(StoredIDRole).toInt() == field->idField() &&
                              field->idField() != 0;
                if (present) continue;
                // Has to be asked before the definition goes; the to-do's change time is set from
                // it after the commit.
                if (!FToDo->GetFieldByID(field->idField()).isEmpty()) removedValue = true;
                stored.DeleteField(field->idField(), true, true);
            }
        }
        if (FFieldsChanged && gridShown) {
            for (int row = 0; row < UserFieldsSG->rowCount(); ++row) {
                QTableWidgetItem* nameItem = UserFieldsSG->item(row, 0);
                TBaseField* own = FieldOfItem(nameItem);
                const QString name = nameItem->text().trimmed();
                const qint32 id = nameItem->data(StoredIDRole).toInt();
                // A row without an identifier is a new field and goes straight to AddField. A
                // known one is added again only if the stored list no longer holds it.
                qsizetype at = id != 0 ? stored.IndexOfField(id, false) : -1;
                if (at < 0) at = stored.AddField(name.isEmpty() && own ? own->GetName() : name, id);
                if (at < 0) continue;
                if (stored.Get(at)->Enabled() <= 0) at = stored.AddField(QString(), stored.Get(at)->idField());
                TBaseField* target = stored.Get(at);
                // A name left blank keeps the definition's name.
                if (!name.isEmpty()) target->SetName(name);
                if (own) {
                    // Kind and values come from the working copy, where the dialog changed them,
                    // while the name comes from the cell, where it may have been typed.
                    target->SetFieldType(own->GetFieldType());
                    target->SetValues(own->Values());
                }
            }
        }
        // The order is set after the loop above, so new and renamed fields can already be found
        // under the name shown in their cell.
        if (FFieldsMoved && gridShown)
            for (int row = 0; row < UserFieldsSG->rowCount(); ++row) {
                // A row dragged from position 2 to the top has visual index 0. Rows moved with the
                // buttons were swapped in the grid itself, so their logical row already gives the
                // order.
                const int visual = UserFieldsSG->verticalHeader()->visualIndex(row);
                QTableWidgetItem* nameItem = UserFieldsSG->item(row, 0);
                const qsizetype at = stored.IndexOfFieldByName(nameItem->text().trimmed());
                if (at >= 0) stored.Get(at)->SetIndex(visual < 0 ? row : visual);
            }
        stored.Store(true);
        // The rows now know the identifiers the list gave new definitions.
        for (int row = 0; row < UserFieldsSG->rowCount(); ++row) {
            QTableWidgetItem* nameItem = UserFieldsSG->item(row, 0);
            const qsizetype at = stored.IndexOfFieldByName(nameItem->text().trimmed());
            if (at >= 0 && nameItem->data(StoredIDRole).toInt() == 0)
                nameItem->setData(StoredIDRole, stored.Get(at)->idField());
        }
        // The hook runs inside the try block, so an exception thrown by it takes the same rollback
        // path as a failed write.
        if (ToDoDialogServices().AfterFieldsWritten) ToDoDialogServices().AfterFieldsWritten();
        tr.Commit();
    } catch (...) {
        // A failed write must not leave the transaction open for the next OK.
        tr.Rollback();
        // The lists forget what the rolled-back write did, so that the next
        // OK writes it again.
        for (int row = 0; row < UserFieldsSG->rowCount() && row < rowIDs.size(); ++row)
            UserFieldsSG->item(row, 0)->setData(StoredIDRole, rowIDs.at(row));
        // Reads the stored definitions again, dropping the additions and deletions made in memory.
        // The change flags stay set, because the line that clears them is not reached.
        stored.LoadAll();
        FModalResult = mrNone;
        throw;
    }
    if (FFieldsChanged) {
        // The fresh copy reads its values through the new definitions.
        const qint64 id = FToDo->idItem();
        const qsizetype index = FToDos->IndexOf(FToDo);
        FToDos->Delete(index);
        FToDos->Load(QString::number(id));
        const qsizetype at = FToDos->IndexOfItem(id);
        // If the to-do cannot be found again, an empty new one takes its place, so that FToDo
        // never points at the deleted object.
        FToDo = at >= 0 ? FToDos->Get(at) : FToDos->AddNew();
        if (removedValue) FToDo->SetLastChanged(TDateTime::Now());
        // Both frames were working with the old object and must be given the new one.
        AssigneeFrame2->Load(FToDo, false);
        Partic->FirstShow(FToDo);
    }
    FFieldsChanged = FFieldsMoved = false;
}

// Copies the grid's values into the to-do in memory; it does not store the to-do itself.
void TToDoDialog::WriteFieldValues() {
    if (!UserFieldsSG || UserFieldsSG->rowCount() == 0 || !RowField(0)) return;
    for (int row = 0; row < UserFieldsSG->rowCount(); ++row) {
        TBaseField* field = RowField(row);
        if (!field) continue;
        const qint32 id = UserFieldsSG->item(row, 0)->data(StoredIDRole).toInt();
        if (id == 0) continue;
        const QString text = UserFieldsSG->item(row, 1) ? UserFieldsSG->item(row, 1)->text() : QString();
        switch (field->GetFieldType()) {
        case ftComboBox:
            // Boxes and check boxes hold their current value in the control; the cell's text is
            // not kept in step with it, so it must not be used here.
            if (auto* box = qobject_cast<QComboBox*>(RowEditor(row))) FToDo->SetFieldByID(id, box->currentText());
            break;
        case ftCheckBox:
            // A ticked box is stored as a language text and an unticked one as an empty value,
            // which counts as no value.
            if (auto* check = qobject_cast<QCheckBox*>(RowEditor(row)))
                FToDo->SetFieldByID(id, check->isChecked() ? GetLangStrItem(27, 0) : QString());
            break;
        // The remaining kinds keep their value in the cell as the same markup that BuildFieldRow
        // loaded, so it goes back through the matching HTML call.
        default: FToDo->SetFieldByIDHTML(id, text); break;
        }
    }
}
