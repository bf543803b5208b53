// The group editor's fields grid: one row per enabled group field with the
// cell editor of its kind, the current row and its rich-text editor, keys,
// mouse, links, drawing, the field buttons, the field commands, reading the
// rows back into the group and the definitions stored at OK.
#include "modules/contacts/ContGroupEditDlg.h"

#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/items/ItemHelpers.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Keeps a two-column grid in step with the widgets that lie over it: the value text sits in column
// 1, and a row's widget is held as that row's object and placed in Panel2's coordinates. Filling a
// row creates its widget hidden, and PlaceGridEditors shows and positions it after painting,
// scrolling and resizing. Text rows get a rich-text editor when they become current, and its text
// is copied to the cell on exit. FModified marks changed values and FFieldsChanged marks changed
// fields or order. StoreGridRows moves the values into FContact, and StoreFieldDefinitions writes
// the field list and the grid's row order to the database.
constexpr int GroupNameField = 80;

// Kinds whose value is tag markup. The same test decides who gets a rich-text editor, who is drawn
// as markup and where links are looked for, so a new markup kind needs to be added here alone.
bool GroupRichRowKind(TFieldType Type) {
    return Type == ftText || Type == ftInternet;
}

// Grids leave the pseudo fields (notes included) out of their rows.
bool GroupPseudoField(int ID) {
    // Both ends belong to the range: 90 and 99 are pseudo fields, 80 and 100 are not.
    return ID >= 90 && ID <= 99;
}

// An address is several fields that share one parent id, and the head carries its own id as the
// parent. With a head 20 and parts whose parent is 20, just the field 20 gives a row; the parts
// become lines of the nested grid in it.
bool IsGroupRowField(const TContactField& Field) {
    const int id = Field.idField();
    if (GroupPseudoField(id) || Field.Enabled() != 1) return false;
    return Field.GetFieldType() != ftAddress || Field.GetidParent() == id;
}

} // namespace

// ---- the row model ----------------------------------------------------------------------------

TContactField* TContGroupEditDialog::GridField(int Row) const {
    // The field is looked up by id on each call and no pointer is kept in the row, so a field
    // deleted from the list gives nullptr here instead of a stale pointer. Id 0 marks the empty
    // row.
    if (!FContacts || Row < 0 || Row >= PersonalSG->rowCount()) return nullptr;
    const int id = PersonalSG->FieldID(Row);
    return id == 0 ? nullptr : FContacts->Fields().FindField(id);
}

// Widget callbacks pass the widget itself and ask here for its row, because moving or deleting
// rows changes the numbers. Callers treat a negative result as "no longer in the grid".
int TContGroupEditDialog::GridRowOfObject(const QObject* Object) const {
    return GridRowHolding(*PersonalSG, Object);
}

// The row lets go of the widget before it is deleted, so nothing that runs during the deletion can
// reach it through the row.
void TContGroupEditDialog::FreeGridObject(int Row) {
    QWidget* object = PersonalSG->Object(Row);
    PersonalSG->SetObject(Row, nullptr);
    if (!object) return;
    // The map button is created with Panel2 as its parent, not the nested grid, so deleting the
    // grid would leave it behind on the panel.
    if (auto* sub = dynamic_cast<TContGrid*>(object))
        if (sub->MapBtn) delete sub->MapBtn.data();
    delete object;
}

// Frees the row's widget and takes the row out, but keeps at least one row in the grid. The
// emptied row, with no name and id 0, is what AppendGridRow and EditFieldsBtnClick recognise and
// fill again.
void TContGroupEditDialog::RemoveGridRow(int Row) {
    FreeGridObject(Row);
    if (PersonalSG->rowCount() > 1) {
        PersonalSG->DeleteRow(Row);
    } else {
        // The single row is only emptied.
        PersonalSG->SetCell(0, 0, QString());
        // The cell calls take the column first and the row second, unlike setCurrentCell.
        PersonalSG->SetCell(1, 0, QString());
        PersonalSG->SetFieldID(0, 0);
    }
}

// ---- filling -----------------------------------------------------------------------------------

void TContGroupEditDialog::FillGrid() {
    // Rebuilds all rows from the contact. Signals are blocked because the changing row count would
    // otherwise run PersonalSGSelectCell on half-filled rows.
    if (!FContact || !FContacts) return;
    const QSignalBlocker block(PersonalSG);
    // The widgets go while their rows still exist, since they can be reached through the row only.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) FreeGridObject(row);
    PersonalSG->setRowCount(0);
    // One empty row remains even when no field qualifies, so the grid is not left without a row.
    PersonalSG->setRowCount(1);
    TContactFieldList& fields = FContacts->Fields();
    int row = 0;
    bool any = false;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        if (!IsGroupRowField(*field)) continue;
        // The first field takes the row that is already there and later ones add their own: with
        // row at 0, the second field makes row 1 and a count of 2.
        if (any) PersonalSG->setRowCount(++row + 1);
        any = true;
        FillGridRow(field, row, nullptr);
    }
}

// Without OldIDs the value is read by field id. With it, the value is read by the place the id had
// before the fields dialog ran: for old ids 80, 12, 15 the field 15 reads value 2, wherever it
// stands now. A field that was not in the old list gives an empty text.
QString TContGroupEditDialog::GridRowValue(TContactField* Field, const QStringList* OldIDs) {
    if (!OldIDs) return FContact->GetFieldByIDHTML(Field->idField());
    const qsizetype at = OldIDs->indexOf(QString::number(Field->idField()));
    return at < 0 ? QString() : FContact->GetFieldHTML(at);
}

// Builds or rebuilds one existing row: texts, field id, height and the widget of the field's kind.
// Text kinds get no widget here; EnsureGridTextEditor adds it when the row becomes current. The
// caller has to add the row first, since a row out of range is ignored.
void TContGroupEditDialog::FillGridRow(TContactField* Field, int Row, const QStringList* OldIDs) {
    if (!Field || Row < 0 || Row >= PersonalSG->rowCount()) return;
    const int id = Field->idField();
    const TFieldType kind = Field->GetFieldType();
    const QString value = GridRowValue(Field, OldIDs);
    // A rebuilt row may hold a widget of another kind, so the old one goes before anything new is
    // set.
    FreeGridObject(Row);
    PersonalSG->SetCell(0, Row, Field->GetName());
    PersonalSG->SetFieldID(Row, id);
    // A check box row keeps its cell blank because the box itself shows the state; StoreGridRows
    // reads the box and not the cell.
    PersonalSG->SetCell(1, Row, kind == ftCheckBox ? QString() : value);
    PersonalSG->setRowHeight(Row, PersonalSG->DefaultRowHeight());
    const bool readOnly = FContact->GetReadOnly() || FHistory;
    QWidget* object = nullptr;
    switch (kind) {
    case ftDate: {
        auto* frame = new TDateFieldFrame(Panel2);
        frame->Load(*FDB, FidContact, id, TextToDate(value, TDateTime(0.0)));
        // The frame reports itself and GridDateChange finds its row, so the callback still works
        // after the row has moved.
        frame->OnDateChange = [this](TDateFieldFrame& Sender) { GridDateChange(Sender); };
        frame->setEnabled(!readOnly);
        object = frame;
        break;
    }
    case ftComboBox: {
        // Read back at OK; a choice reports nothing.
        auto* combo = new QComboBox(Panel2);
        combo->setItemDelegate(NewStatusItemDelegate(combo));
        combo->addItems(Field->Values());
        // A value that is not among the choices gives index -1, which leaves the combo box without
        // a selection.
        combo->setCurrentIndex(int(Field->Values().indexOf(value)));
        combo->setEnabled(!readOnly);
        // The signal activated comes from a user's choice and not from setCurrentIndex, so filling
        // the row does not count as a change.
        connect(combo, &QComboBox::activated, this, [this] { FModified = true; });
        object = combo;
        break;
    }
    // A yes/no row without a value shows the second of its two values, and that text is what
    // StoreGridRows then writes for it.
    case ftYesNo:
        // The item answers its first or second value's text already.
        if (value.isEmpty()) PersonalSG->SetCell(1, Row, Field->Values().value(1));
        break;
    case ftCheckBox: {
        auto* box = new QCheckBox(Panel2);
        // Any non-empty text means checked, so the state does not depend on the language the text
        // was stored in.
        box->setChecked(!value.isEmpty());
        box->setEnabled(!readOnly);
        // Without focus of its own the box leaves the keyboard with the grid, whose key handler is
        // given ToggleGridRow.
        box->setFocusPolicy(Qt::NoFocus);
        connect(box, &QCheckBox::clicked, this, [this] { FModified = true; });
        object = box;
        break;
    }
    case ftPhone: {
        QToolButton* button = NewGridDialButton(Panel2, id);
        connect(button, &QToolButton::clicked, this, [this, button] { GridDialBtnClick(button); });
        object = button;
        break;
    }
    // An address row is a nested one-column grid with a line for each part. The row shows the
    // address name in place of the head field's own name.
    case ftAddress: {
        PersonalSG->SetCell(0, Row, Field->GetAddressName());
        TContGrid* sub = NewAddressGrid(Panel2, *PersonalSG);
        FillAddressGrid(*sub, FContacts->Fields(), id,
                        [this, OldIDs](TContactField& Part) { return GridRowValue(&Part, OldIDs); });
        // Lines are drawn with the nested grid's own palette and font, 12 pixels in from the left
        // like the values of the outer grid.
        sub->FOnDrawCell = [sub](QPainter& Painter, const QStyleOptionViewItem& Option, int, int Line) {
            Painter.fillRect(Option.rect, sub->palette().color(QPalette::Base));
            Painter.setPen(sub->palette().color(QPalette::Text));
            Painter.setFont(sub->font());
            Painter.drawText(Option.rect.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             sub->Cell(0, Line));
            return true;
        };
        sub->FOnSetEditText = [this](TContGrid& Sender, int Col, int Line, const QString& Text) {
            PersonalSGSetEditText(Sender, Col, Line, Text);
        };
        connect(sub, &QTableWidget::currentCellChanged, this, [this, sub](int Line) {
            // The field buttons and the map button lie over the first line only, so just that
            // line's editor is cut short. With the panel at x 400, the block at 120 and a map
            // button 24 wide, the limit is 256; -1 lifts it for the other lines.
            sub->EditorWidthLimit = Line == 0 ? FieldsBtnPan->x() - sub->x() - (sub->MapBtn ? sub->MapBtn->width() : 0)
                                              : -1;
            sub->EditorReadOnly = ReadOnlyCB->isChecked() || IsLocked();
            if (!sub->EditorReadOnly) SetGridEditing(sub, true, false);
        });
        // The grid itself delivers keys and focus changes, while wheel events arrive at its
        // viewport, so GridEventFilter has to watch both.
        sub->installEventFilter(this);
        sub->viewport()->installEventFilter(this);
        QToolButton* map = NewGridMapButton(Panel2, id);
        connect(map, &QToolButton::clicked, this, [this, map] { MapBtnClick(map); });
        sub->MapBtn = map;
        SetGridEditing(sub, false, false);
        const int n = sub->rowCount();
        // The row holds n lines plus the n - 1 separators between them: three lines of 26 pixels
        // need 80.
        PersonalSG->setRowHeight(Row, PersonalSG->DefaultRowHeight() * n + n - 1);
        object = sub;
        break;
    }
    // The value is changed through the button's dialog, as PersonalSGSelectCell turns on in-place
    // editing for dates and phones only.
    case ftCheckList: {
        QToolButton* button = NewGridCheckListButton(Panel2, id);
        connect(button, &QToolButton::clicked, this, [this, button] { CheckListBtnClick(button); });
        object = button;
        break;
    }
    default:
        break;
    }
    if (object) {
        object->setProperty(GridFieldIDProperty, id);
        // The widget stays hidden until PlaceGridEditors has worked out its position and whether
        // its row can be seen.
        object->hide();
        PersonalSG->SetObject(Row, object);
    }
}

// Adds a row for one field, makes it current and puts the focus where typing continues. It does
// not check whether the field already has a row.
void TContGroupEditDialog::AppendGridRow(TContactField* Field) {
    if (!Field) return;
    // An empty first row takes the field.
    int row = PersonalSG->rowCount();
    if (row == 1 && PersonalSG->Cell(0, 0).isEmpty() && PersonalSG->FieldID(0) == 0) {
        row = 0;
    } else {
        const QSignalBlocker block(PersonalSG);
        PersonalSG->setRowCount(row + 1);
    }
    FillGridRow(Field, row, nullptr);
    // A newly added yes/no field starts at its second value, whatever FillGridRow put in the cell.
    if (Field->GetFieldType() == ftYesNo) PersonalSG->SetCell(1, row, Field->Values().value(1));
    // A change of the current cell runs PersonalSGSelectCell, which may give the row a rich-text
    // editor and focus it. That is why the row's object is looked at again below.
    PersonalSG->setCurrentCell(row, 1);
    if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) {
        PersonalSG->viewport()->update();
        // The nested grid was created hidden and has to be placed and shown before it can take the
        // focus.
        PlaceGridEditors();
        sub->setCurrentCell(0, 0);
        sub->setFocus();
    } else if (!dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row))) {
        PersonalSG->setFocus();
    }
    FitGridColumns();
    UpdateButtons();
}

// The name column gets the widest name plus 40 pixels, and the value column the rest less 41. With
// names up to 100 wide in a grid of 500, that is 140 and 319. The minimum of 10 keeps a very
// narrow dialog from producing a negative width.
void TContGroupEditDialog::FitGridColumns() {
    const QFontMetrics fm(PersonalSG->font());
    int widest = 6;
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        widest = std::max(widest, fm.horizontalAdvance(PersonalSG->Cell(0, row)));
    PersonalSG->setColumnWidth(0, widest + 40);
    PersonalSG->setColumnWidth(1, std::max(10, PersonalSG->width() - (widest + 40) - 41));
}

// Length of the group name without markup. An attached editor is asked before the cell, because
// the cell is updated only when the editor is left. A detached editor is passed over, as its text
// went into the cell when it was released.
int TContGroupEditDialog::NameLength() const {
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        if (PersonalSG->FieldID(row) != GroupNameField) continue;
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)); rich && rich->parentWidget())
            return int(rich->RichViewEdit()->toPlainText().length());
        return int(TagTextToPlain(PersonalSG->Cell(1, row)).length());
    }
    return 0;
}

// Takes each row's value from wherever it is held at the moment: nested grid, box, combo box,
// attached text editor, or else the cell. Dates, phones, yes/no rows, check lists and released
// text editors all end in the cell branch.
void TContGroupEditDialog::StoreGridRows() {
    if (!FContact) return;
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const TContactField* field = GridField(row);
        if (!field) continue;
        const int id = field->idField();
        QWidget* object = PersonalSG->Object(row);
        if (auto* sub = dynamic_cast<TContGrid*>(object)) {
            for (int line = 0; line < sub->rowCount(); ++line)
                if (sub->FieldID(line) != 0) FContact->SetFieldByIDHTML(sub->FieldID(line), sub->Cell(0, line));
        } else if (auto* box = qobject_cast<QCheckBox*>(object)) {
            // The stored text of a checked box comes from the language file and an unchecked box
            // stores nothing; FillGridRow looks only at whether the text is empty.
            FContact->SetFieldByID(id, box->isChecked() ? GetLangStrItem(27, 0) : QString());
        } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
            FContact->SetFieldByIDHTML(id, combo->currentText());
        } else if (auto* rich = dynamic_cast<TTagEditFrame*>(object); rich && rich->parentWidget()) {
            FContact->SetFieldByIDHTML(id, rich->GetText());
        } else {
            // Through the rich setter, so that a text keeps its formatting.
            FContact->SetFieldByIDHTML(id, PersonalSG->Cell(1, row));
        }
    }
}

// The emptied row with id 0 switches all three buttons off. The name field may be moved but not
// deleted.
void TContGroupEditDialog::UpdateGridFieldButtons() {
    const int row = PersonalSG->currentRow();
    const int id = PersonalSG->FieldID(row);
    MoveUpBtn->setEnabled(row > 0 && id != 0);
    MoveDownBtn->setEnabled(id != 0 && row < PersonalSG->rowCount() - 1);
    DelFieldBtn->setEnabled(id != 0 && id != GroupNameField);
}

// ---- placing the cell editors ------------------------------------------------------------------

void TContGroupEditDialog::PlaceGridEditors() {
    // Moving or showing a widget can repaint the grid, and the grid's after-paint callback leads
    // back here; the flag stops that recursion.
    if (FPlacing) return;
    FPlacing = true;
    TContGrid& Grid = *PersonalSG;
    const int count = Grid.rowCount();
    const int H = Grid.DefaultRowHeight();
    const int B = FieldsBtnPan->width();
    const int current = Grid.currentRow();
    const bool checked = ReadOnlyCB->isChecked();
    // The widgets are children of Panel2, so the viewport's corner is translated to the panel's
    // coordinates, the same ones CellRectInParent is compared with.
    const QPoint origin = Grid.viewport()->mapTo(Panel2, QPoint(0, 0));
    const int clientRight = origin.x() + Grid.viewport()->width();
    bool panel = false;
    for (int r = 0; r < count; ++r) {
        const QRect R = Grid.CellRectInParent(1, r);
        const bool onScreen = Grid.IsRowOnScreen(r) && R.top() < origin.y() + Grid.viewport()->height();
        // The button panel belongs to the current row, and is absent in read-only mode, on the
        // empty row and when the row is scrolled away.
        if (r == current && onScreen && !checked && Grid.FieldID(r) != 0) {
            // The panel ends at the cell's right edge or the viewport's, whichever comes first.
            // With a cell ending at 500, a viewport ending at 480 and a panel 60 wide, it starts
            // at 420.
            FieldsBtnPan->setGeometry(std::min(R.right() + 1, clientRight) - B, R.top(), B, H);
            panel = true;
        }
        QWidget* object = Grid.Object(r);
        if (!object) continue;
        auto* rich = dynamic_cast<TTagEditFrame*>(object);
        auto* date = dynamic_cast<TDateFieldFrame*>(object);
        auto* combo = qobject_cast<QComboBox*>(object);
        auto* box = qobject_cast<QCheckBox*>(object);
        auto* sub = dynamic_cast<TContGrid*>(object);
        auto* button = qobject_cast<QToolButton*>(object);
        const bool dial = button && button->objectName() == QLatin1String("GridDialBtn");
        bool visible = onScreen;
        // A text editor that is attached but not on the current row stays hidden, and the cell's
        // drawn markup is seen instead. A dial button needs a number that is not blank.
        if (rich) visible = onScreen && r == current && rich->parentWidget() == Panel2;
        else if (dial) visible = onScreen && !Grid.Cell(1, r).trimmed().isEmpty();
        if (visible) {
            if (rich) {
                // The width runs up to 7 pixels before the button panel, which this same pass has
                // just moved to the current row; placing the panel later would size the editor by
                // its old position.
                rich->setGeometry(R.left() + 8, R.top() + 5, FieldsBtnPan->x() - R.left() - 8 - 7, H - 5);
            } else if (date) {
                // The calendar frame follows the drawn date text. A date 70 pixels wide gives W =
                // 86, so it moves right as the text grows, and on the current row it also leaves
                // room for the button panel.
                const int W = QFontMetrics(Grid.font()).horizontalAdvance(Grid.Cell(1, r)) + 4 + 12;
                const int h = date->sizeHint().height();
                date->setGeometry(R.left() + W + ScaleByDPI(14), R.top() + (H - h) / 2,
                                  std::max(20, R.width() - W - ScaleByDPI(14) - (r == current ? B : 0)), h);
            } else if (box) {
                box->setGeometry(R.left() + 3, R.top() + 2, H - 4, H - 4);
            } else if (combo) {
                // The combo box is as wide as its longest choice plus 36, limited by the space
                // before the button panel and never under 20. With a longest choice of 120 in a
                // 400 pixel cell, a panel of 60 and a 10 pixel margin, that is min(156, 330) =
                // 156.
                int widest = 0;
                for (int i = 0; i < combo->count(); ++i)
                    widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
                const int h = combo->sizeHint().height();
                combo->setGeometry(R.left() + ScaleByDPI(10), R.top() + (H - h) / 2,
                                   std::max(20, std::min(widest + 36, R.width() - ScaleByDPI(10) - B)), h);
            } else if (dial) {
                // A square at the right end, moved left by the panel's width while the panel is
                // shown on this row. For a cell ending at 500, a height of 26 and a panel of 60,
                // it starts at 474, or at 414 on the current row.
                button->setGeometry(R.right() + 1 - H - (r == current && !checked ? B : 0), R.top(), H, H);
            } else if (button) {
                // Room for the button panel is left on every check list row, so this button does
                // not jump when the row becomes current. Read-only mode disables it instead of
                // hiding it.
                button->setGeometry(R.right() + 1 - (H - 4) - B - 2, R.top() + 2, H - 4, H - 4);
                button->setEnabled(!checked);
            } else if (sub) {
                sub->setGeometry(R.left(), R.top(), R.width(), Grid.rowHeight(r));
                sub->setColumnWidth(0, R.width());
            }
        }
        // Visibility is touched only when it differs, since this runs after each paint and a
        // needless change would ask for the next one.
        if (object->isVisible() != visible) object->setVisible(visible);
        // The map button is placed separately because it lies on Panel2 above the nested grid. It
        // shows while the block is visible and has some text, and is raised so that the nested
        // grid does not cover it.
        if (sub && sub->MapBtn) {
            QToolButton* map = sub->MapBtn;
            map->setGeometry(R.right() + 1 - H - (r == current && !checked ? B : 0), R.top(), H, H);
            const bool show = visible && !GetSubGridValues(&Grid, Grid.FieldID(r)).trimmed().isEmpty();
            if (map->isVisible() != show) map->setVisible(show);
            if (show) map->raise();
        }
    }
    if (FieldsBtnPan->isVisible() != panel) FieldsBtnPan->setVisible(panel);
    // Raised only when something covers it: every raise repaints the grid.
    if (panel && Panel2->children().last() != FieldsBtnPan) FieldsBtnPan->raise();
    // No path leaves between setting the flag and here; an early return added above would stop all
    // later placing.
    FPlacing = false;
}

// ---- the rich-text editors of text rows --------------------------------------------------------

void TContGroupEditDialog::EnsureGridTextEditor(int Row) {
    // Gives the row an attached rich-text editor, either by bringing back its detached one or by
    // making a new one. A row that holds any other widget is left as it is.
    QWidget* object = PersonalSG->Object(Row);
    if (auto* rich = dynamic_cast<TTagEditFrame*>(object)) {
        // Re-attached: a detached editor keeps what was typed in it.
        if (!rich->parentWidget()) rich->setParent(Panel2);
        return;
    }
    if (object) return;
    const int id = PersonalSG->FieldID(Row);
    auto* rich = new TTagEditFrame(Panel2);
    rich->setObjectName(QStringLiteral("GridTextEditor"));
    rich->FSingleLine = true;
    rich->hide();
    rich->SetCapitalizeable(id == GroupNameField);
    rich->setProperty(GridFieldIDProperty, id);
    rich->RichViewEdit()->setProperty(GridFieldIDProperty, id);
    // The text goes in before textChanged is connected; the other way round, merely entering a row
    // would mark the group as modified.
    rich->SetText(PersonalSG->Cell(1, Row));
    // The state set here can change while the editor exists, so PersonalSGSelectCell sets it again
    // on each visit.
    rich->RichViewEdit()->setReadOnly(ReadOnlyCB->isChecked() || IsLocked());
    rich->RichViewEdit()->installEventFilter(this);
    // OK follows the name while it is typed; a close asks about what is
    // still in the editor.
    connect(rich->RichViewEdit(), &QTextEdit::textChanged, this, [this] {
        if (!FFilling) FModified = true;
        UpdateButtons();
    });
    rich->OnExit = [this](TTagEditFrame* Sender) { GridTextEditorExit(Sender); };
    rich->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { AddInputTag(Tag); };
    PersonalSG->SetObject(Row, rich);
}

// Releases the text editors of the other rows in two steps: an attached one is stored, hidden and
// detached, and one found still detached at a later call is deleted. An editor whose own key press
// caused the row change is therefore not destroyed in the pass that detaches it. While detached it
// has no parent, and the row's object is what keeps hold of it.
void TContGroupEditDialog::ReleaseGridTextEditors(int ExceptRow) {
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        if (row == ExceptRow) continue;
        auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row));
        if (!rich) continue;
        if (rich->parentWidget()) {
            GridTextEditorExit(rich);
            rich->hide();
            rich->setParent(nullptr);
        } else {
            // The row forgets the editor before the deletion, as in FreeGridObject.
            PersonalSG->SetObject(row, nullptr);
            delete rich;
        }
    }
}

// Copies the editor's text into its row's cell. It does nothing while the rows are being rebuilt,
// when the cell already holds the fresh value, and the notes editor is turned away because it is
// no row of the grid.
void TContGroupEditDialog::GridTextEditorExit(TTagEditFrame* Sender) {
    if (!Sender || Sender == NotesMem || FFilling) return;
    const int row = GridRowOfObject(Sender);
    if (row < 0) return;
    const QString text = Sender->GetText();
    if (PersonalSG->Cell(1, row) != text) {
        PersonalSG->SetCell(1, row, text);
        FModified = true;
    }
    UpdateButtons();
}

// Moves between rows from inside a text editor; true means the key is used up and does not reach
// the editor. Keys held with Ctrl go to the editor untouched.
bool TContGroupEditDialog::GridTextEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event) {
    const int row = PersonalSG->currentRow();
    const int count = PersonalSG->rowCount();
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods & Qt::ControlModifier) return false;
    int target = -1;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // With five rows, Tab on row 4 goes to the notes, while Enter and Down there find no
        // target and are swallowed, so they do not act on the single-line text.
        if (row < count - 1) target = row + 1;
        else if (Event->key() == Qt::Key_Tab) {
            // Tab leaves the last row for the notes, as the grid's own Tab.
            GridTextEditorExit(Sender);
            NotesMem->RichViewEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        break;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        if (row > 0) {
            target = row - 1;
        } else {
            // From the first row there is no row above, so the text is stored and the focus
            // returns to the grid itself.
            GridTextEditorExit(Sender);
            PersonalSG->setFocus();
            return true;
        }
        break;
    case Qt::Key_PageUp: target = 0; break;
    case Qt::Key_PageDown: target = count - 1; break;
    case Qt::Key_Space:
    case Qt::Key_Comma:
    case Qt::Key_Period:
    case Qt::Key_Semicolon:
        // The name is scanned for a tag after the editor took the key.
        if (PersonalSG->FieldID(row) == GroupNameField && row == 0)
            QMetaObject::invokeMethod(this, [this] { ScanNameForTags(); }, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
    if (target >= 0 && target != row) {
        // The text is stored before the row changes, because the change may detach this editor.
        GridTextEditorExit(Sender);
        PersonalSG->setCurrentCell(target, 1);
        QWidget* object = PersonalSG->Object(target);
        // PersonalSGSelectCell has already focused a text editor or an address block. For the
        // other kinds the grid must take the keyboard, as the editor that had it is being hidden.
        if (!dynamic_cast<TTagEditFrame*>(object) && !dynamic_cast<TContGrid*>(object)) PersonalSG->setFocus();
    }
    return true;
}

// Hands the name, as plain text, to the notes editor's tag scan. The row is found by field id
// because the user can move it, and an attached editor is preferred since its cell may lag behind.
void TContGroupEditDialog::ScanNameForTags() {
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        if (PersonalSG->FieldID(row) != GroupNameField) continue;
        QString text = PersonalSG->Cell(1, row);
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row)); rich && rich->parentWidget())
            text = rich->GetText();
        NotesMem->ScanForTags(TagTextToPlain(text));
        return;
    }
}

// ---- the current row ---------------------------------------------------------------------------

void TContGroupEditDialog::PersonalSGSelectCell(int ARow, int PreviousRow) {
    // Prepares a row that becomes current: button panel, in-place editing, text editor or address
    // block, and focus. While the dialog is being filled and has not been shown, row 0 is the only
    // one accepted.
    if (ARow < 0 || ARow >= PersonalSG->rowCount() || FFilling && !FShowed && ARow != 0) return;
    const bool checked = ReadOnlyCB->isChecked();
    // The in-place editor may reach the field buttons.
    const QRect R = PersonalSG->CellRectInParent(1, ARow);
    // With the panel at x 400 and the cell starting at 140 the limit is 260; if the panel does not
    // lie to the right of the cell's start, -1 means no limit.
    PersonalSG->EditorWidthLimit = FieldsBtnPan->x() - R.left() > 0 ? FieldsBtnPan->x() - R.left() : -1;
    // Leaving the name row scans it for a tag.
    if (PreviousRow == 0 && ARow != 0) ScanNameForTags();
    // In-place editing for dates and phones only.
    TContactField* field = GridField(ARow);
    const TFieldType kind = field ? field->GetFieldType() : ftText;
    PersonalSG->EditorReadOnly = checked || IsLocked();
    // The other kinds have in-place editing switched off, because they are changed through their
    // own widget, a dialog or ToggleGridRow.
    SetGridEditing(PersonalSG, field && (kind == ftDate || kind == ftPhone) && !checked && !IsLocked(), kind == ftDate);
    QWidget* object = PersonalSG->Object(ARow);
    if (auto* sub = dynamic_cast<TContGrid*>(object)) {
        // An address block is entered at its end from below.
        PlaceGridEditors();
        sub->setCurrentCell(PreviousRow > ARow ? sub->rowCount() - 1 : 0, 0);
        if (!checked && !IsLocked()) SetGridEditing(sub, true, false);
        sub->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(sub->InplaceEditor())) edit->selectAll();
    } else if (field && GroupRichRowKind(kind)) {
        // A text row's rich-text editor.
        EnsureGridTextEditor(ARow);
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(ARow))) {
            // An editor that was detached and brought back may still carry the read-only state of
            // its last visit.
            rich->RichViewEdit()->setReadOnly(checked || IsLocked());
            PlaceGridEditors();
            // Re-attaching a widget hides it, so it is shown explicitly before it receives the
            // focus.
            rich->show();
            rich->RichViewEdit()->setFocus();
            rich->RichViewEdit()->selectAll();
        }
    }
    // The other rows' rich-text editors go.
    if (dynamic_cast<TTagEditFrame*>(PersonalSG->Object(ARow)) && ARow != PreviousRow) ReleaseGridTextEditors(ARow);
    // The other address blocks stop editing.
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (row != ARow)
            if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) SetGridEditing(sub, false, false);
    // Runs after the editors are settled, so that the buttons and the placing see the new row's
    // final object.
    UpdateButtons();
    PlaceGridEditors();
    PersonalSG->viewport()->update();
}

// ---- typing and toggles ------------------------------------------------------------------------

void TContGroupEditDialog::PersonalSGSetEditText(TContGrid& Sender, int ACol, int ARow, const QString& Value) {
    // Takes typed text from the outer grid and from the address blocks alike, and also serves
    // ToggleGridRow.
    if (ReadOnlyCB->isChecked() || IsLocked()) return;
    if (Sender.columnCount() > 1 && ACol == 0) return;
    // The outer grid keeps its value in column 1, a nested grid in its single column 0.
    const int col = Sender.columnCount() > 1 ? 1 : 0;
    const TContactField* field =
        &Sender == PersonalSG ? GridField(ARow) : FContacts->Fields().FindField(Sender.FieldID(ARow));
    QWidget* object = &Sender == PersonalSG ? PersonalSG->Object(ARow) : nullptr;
    // The calendar follows what is typed in a date row; for other kinds, and for address lines,
    // there is no such frame.
    if (auto* date = dynamic_cast<TDateFieldFrame*>(object)) date->SetTextDate(Value);
    const QString text = ControlCharsToSpaces(Value);
    // Writing the cell only when it differs lets callers such as ToggleGridRow set it beforehand.
    if (Sender.Cell(col, ARow) != text) Sender.SetCell(col, ARow, text);
    // The comparison is with the value in FContact. Typing the old text back adds no new mark, but
    // it does not clear one already set.
    if (field && FContact->GetFieldByIDHTML(field->idField()) != text) FModified = true;
    // The dial button appears with the first visible character and goes when the number is blank,
    // the same condition that PlaceGridEditors uses.
    if (auto* button = qobject_cast<QToolButton*>(object);
        button && button->objectName() == QLatin1String("GridDialBtn"))
        button->setVisible(!text.trimmed().isEmpty());
    UpdateButtons();
    PersonalSG->viewport()->update();
}

// Switches the current yes/no or check box row; other kinds return before anything is marked as
// modified.
void TContGroupEditDialog::ToggleGridRow() {
    if (ReadOnlyCB->isChecked() || IsLocked()) return;
    const int row = PersonalSG->currentRow();
    TContactField* field = GridField(row);
    if (!field) return;
    if (field->GetFieldType() == ftYesNo) {
        const QString first = field->Values().value(0), second = field->Values().value(1);
        // Anything but the first value becomes the first. With the values Yes and No, "Yes" turns
        // to "No", while "No" or an empty cell turns to "Yes".
        const QString text = PersonalSG->Cell(1, row) == first ? second : first;
        PersonalSG->SetCell(1, row, text);
        PersonalSGSetEditText(*PersonalSG, 1, row, text);
    } else if (field->GetFieldType() == ftCheckBox) {
        if (auto* box = qobject_cast<QCheckBox*>(PersonalSG->Object(row))) box->setChecked(!box->isChecked());
    } else {
        return;
    }
    // Set here because setChecked does not emit clicked, the signal that marks the change when the
    // mouse is used on the box.
    FModified = true;
}

// ---- keys and mouse of the grid ----------------------------------------------------------------

bool TContGroupEditDialog::PersonalSGKeyDown(QKeyEvent* Event) {
    // The key handling shared with other grids comes first, and what it uses up does not reach the
    // cases below.
    if (GridEditorKeyDown(*PersonalSG, Event, GridField(PersonalSG->currentRow()), [this] { ToggleGridRow(); }))
        return true;
    const int row = PersonalSG->currentRow();
    const int count = PersonalSG->rowCount();
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & Qt::ControlModifier) return false;
        if (row >= 0 && row < count - 1) {
            // The in-place editor is closed before the row changes, while its text still belongs
            // to the current row.
            PersonalSG->CloseEditor();
            PersonalSG->setCurrentCell(row + 1, 1);
        }
        // Enter is used up on the last row too, where it has nowhere to go.
        return true;
    case Qt::Key_Tab:
        // The grid's own Tab navigation is switched off in SetUpGrid; here a plain Tab is handled
        // on the last row alone and leads to the notes.
        if (mods == Qt::NoModifier && row == count - 1) {
            PersonalSG->CloseEditor();
            NotesMem->RichViewEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    case Qt::Key_Backtab:
        // Shift+Tab on the first row leaves the grid backwards to the read-only box.
        if (row == 0) {
            PersonalSG->CloseEditor();
            ReadOnlyCB->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// While a date row is edited, each released key shows the expected date format one pixel below the
// cell.
void TContGroupEditDialog::PersonalSGKeyUp(QKeyEvent*) {
    const int row = PersonalSG->currentRow();
    if (PersonalSG->currentColumn() != 1 || !dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(row))) return;
    const QRect R = PersonalSG->visualRect(PersonalSG->model()->index(row, 1));
    ShowItemHint(PersonalSG->viewport()->mapToGlobal(R.bottomLeft() + QPoint(0, 1)), DateFormatNormal.Get());
}

// Links are looked for in the value column only. The last argument tells the shared helper whether
// the row's text is markup.
QString TContGroupEditDialog::GridLinkAt(int Col, int Row, int X, int Y) const {
    if (Col != 1) return QString();
    const TContactField* field = GridField(Row);
    return GridCellLinkAt(*PersonalSG, Row, X, Y, field && GroupRichRowKind(field->GetFieldType()));
}

// Sets the cursor and one hint for the place under the mouse: a link's hint goes first, then the
// date format over a date row without a link, and otherwise any hint is hidden.
void TContGroupEditDialog::PersonalSGMouseMove(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    const QString link = index.isValid() ? GridLinkAt(index.column(), index.row(), Pos.x(), Pos.y()) : QString();
    PersonalSG->viewport()->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QString hint = Settings::Options::DisableTooltips ? QString() : GridLinkHint(*FDB, link);
    if (!hint.isEmpty()) {
        ShowItemHint(PersonalSG->viewport()->mapToGlobal(
                         QPoint(Pos.x() + 8, Pos.y() + PersonalSG->font().pointSize() + 8)),
                     hint);
    } else if (index.isValid() && link.isEmpty() && dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(index.row()))) {
        const QRect R = PersonalSG->visualRect(PersonalSG->model()->index(index.row(), 1));
        ShowItemHint(PersonalSG->viewport()->mapToGlobal(R.bottomLeft() + QPoint(0, 1)), DateFormatNormal.Get());
    } else {
        HideItemHint();
    }
}

// A released button may open a link, move the current cell from the name to the value column, and
// toggle a yes/no or check box row, in that order.
void TContGroupEditDialog::PersonalSGMouseUp(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    if (!index.isValid()) return;
    const QString link = GridLinkAt(index.column(), index.row(), Pos.x(), Pos.y());
    if (!link.isEmpty()) {
        try {
            OpenLink(link, QString(), true);
        } catch (const EDeadLinkDecision& decision) {
            // OpenLink reports a dead link through this exception; if its answer is to remove the
            // link, the link is taken out of the row's markup.
            if (decision.Remove()) {
                auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(index.row()));
                if (rich && !rich->parentWidget()) rich = nullptr;
                // An attached editor may hold newer text than the cell, so it is the source when
                // there is one. The result goes to both, or leaving the editor would bring the
                // dead link back.
                QString markup = rich ? rich->GetText() : PersonalSG->Cell(1, index.row());
                if (ReplaceLinkText(markup, link)) {
                    if (rich) rich->SetText(markup);
                    PersonalSG->SetCell(1, index.row(), markup);
                    FModified = true;
                }
            }
        } catch (const std::exception&) {
            // A link that does not open is no error of the editor.
        }
    }
    if (index.column() == 0) PersonalSG->setCurrentCell(index.row(), 1);
    // The clicked column has to be the value column, so a click on the name selects the row
    // without switching its value.
    if (TContactField* field = GridField(PersonalSG->currentRow());
        field && (field->GetFieldType() == ftYesNo || field->GetFieldType() == ftCheckBox) && index.column() == 1 &&
        index.row() == PersonalSG->currentRow())
        ToggleGridRow();
}

// On the value, the text is opened as an address if it can be read as one; on the name, the row's
// value is copied to the clipboard without markup.
void TContGroupEditDialog::PersonalSGDblClick(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    if (!index.isValid()) return;
    if (index.column() == 1) {
        // The value is mini-markup: an address typed alone is stored as a link.
        const QString target = NormalizeURL(TagTextToPlain(PersonalSG->Cell(1, index.row())).trimmed(), false);
        if (target.isEmpty()) return;
        try {
            OpenLink(target);
        } catch (const std::exception&) {
        }
    } else {
        SetClipboardText(TagTextToPlain(PersonalSG->Cell(1, index.row())), true);
    }
}

// ---- drawing -----------------------------------------------------------------------------------

bool TContGroupEditDialog::PersonalSGDrawCell(QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row) {
    // Paints the whole cell itself and returns true in each case, so the border, colours and text
    // all have to be drawn here.
    const QRect rect = Option.rect;
    const QPalette pal = PersonalSG->palette();
    const bool current = Row == PersonalSG->currentRow();
    Painter.fillRect(rect, pal.color(QPalette::Base));
    // The current row's value cell gets a highlighted border. The others get one in the background
    // colour, which keeps the layout the same.
    Painter.setPen(Col == 1 && current ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    Painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // Address rows show their nested grid.
    if (Col == 1 && dynamic_cast<TContGrid*>(PersonalSG->Object(Row))) return true;
    const QString text = PersonalSG->Cell(Col, Row);
    QColor color = Col == 0 && !current ? pal.color(QPalette::PlaceholderText) : pal.color(QPalette::Text);
    // The link colour needs the whole value to be one e-mail address or URL. The test uses the
    // plain text, since tags around the address would make it fail.
    if (Col == 1 && (IsPlainEmail(TagTextToPlain(text)) || IsURL(TagTextToPlain(text), true)))
        color = IsDarkTheme() ? pal.color(QPalette::Link) : QColor(Qt::blue);
    Painter.setPen(color);
    Painter.setFont(PersonalSG->font());
    QRect textRect = rect.adjusted(Col == 0 ? 18 : 12, 0, 0, 0);
    int flags = DT_SINGLELINE | DT_VCENTER;
    // A row higher than the default, such as an address block, has its name drawn at the top, 3
    // pixels down, level with the block's first line.
    if (PersonalSG->rowHeight(Row) != PersonalSG->DefaultRowHeight()) {
        textRect.setTop(textRect.top() + 3);
        flags = DT_SINGLELINE;
    }
    // Beside a dial or map button the value stops 3 px before it.
    if (Col == 1)
        if (auto* button = qobject_cast<QToolButton*>(PersonalSG->Object(Row)); button && button->isVisible())
            textRect.setRight(button->x() - PersonalSG->viewport()->mapTo(Panel2, QPoint(0, 0)).x() - 3);
    // Markup kinds go through the tag drawing, as plain text output would show their tags as
    // characters.
    const TContactField* field = GridField(Row);
    if (Col == 1 && field && GroupRichRowKind(field->GetFieldType()))
        DrawHighlightedTagText(Painter, text, textRect, flags, QString());
    else
        Painter.drawText(textRect, Qt::AlignLeft | (flags & DT_VCENTER ? Qt::AlignVCenter : Qt::AlignTop) |
                                       Qt::TextSingleLine,
                         text);
    return true;
}

// ---- the editors' own changes and buttons ------------------------------------------------------

void TContGroupEditDialog::GridDateChange(TDateFieldFrame& Sender) {
    // Brings a date picked in the frame into the row's cell as text, which is where StoreGridRows
    // reads it, and makes that row current.
    FModified = true;
    const int row = GridRowOfObject(&Sender);
    if (row < 0) return;
    PersonalSG->SetCell(1, row, ContactDateToStr(Sender.CalendarDate()));
    PersonalSG->setCurrentCell(row, 1);
}

// The number comes from the cell, which follows typing. The name is FContact's subject, and it is
// left empty while the name row has no text.
void TContGroupEditDialog::GridDialBtnClick(QToolButton* Button) {
    const int row = GridRowOfObject(Button);
    if (row < 0) return;
    DialNumber(TagTextToPlain(NameLength() > 0 ? FContact->Subject() : QString()), PersonalSG->Cell(1, row));
}

// The nested grid holds the map button, not the row, so the address is found through the field id
// stored on the button.
void TContGroupEditDialog::MapBtnClick(QToolButton* Button) {
    if (!Button) return;
    const QString address = GetSubGridValues(PersonalSG, Button->property(GridFieldIDProperty).toInt());
    if (address.trimmed().isEmpty()) return;
    // A map that cannot be opened is passed over silently, so the exception does not leave the
    // click handler.
    try {
        OpenLink(MapSearchURL(address));
    } catch (const std::exception&) {
    }
}

// Lets the user tick values in a dialog that gets the field's values as one comma-separated text.
// A button without a row gives row -1, for which GridField answers nullptr.
void TContGroupEditDialog::CheckListBtnClick(QToolButton* Button) {
    const int row = GridRowOfObject(Button);
    TContactField* field = GridField(row);
    if (!field) return;
    PersonalSG->setCurrentCell(row, 1);
    PersonalSG->setFocus();
    QString text = PersonalSG->Cell(1, row);
    const QString items = field->Values().join(u',');
    TContEditServices& s = ContEditServices();
    // A hook in the edit services takes the place of the built-in dialog when it is set. Either
    // one changes text, which is put in the cell only after OK.
    const bool ok = s.CheckList ? s.CheckList(this, field->GetName(), items, text)
                                : ShowCheckListDialog(this, field->GetName(), items, text);
    if (!ok) return;
    PersonalSG->SetCell(1, row, text);
    FModified = true;
    UpdateButtons();
}

// ---- moving and deleting fields ----------------------------------------------------------------

void TContGroupEditDialog::MoveUpBtnClick(QToolButton* Sender) {
    // Serves both arrow buttons: MoveUpBtn means the row above and any other sender the row below.
    // Row 2 is exchanged with 1 or 3, and at the ends nothing happens.
    const int row = PersonalSG->currentRow();
    const int other = Sender == MoveUpBtn ? row - 1 : row + 1;
    if (ReadOnlyCB->isChecked() || row < 0 || other < 0 || other >= PersonalSG->rowCount()) return;
    SetGridEditing(PersonalSG, false, false);
    {
        // The same field stays current under a new row number, so PersonalSGSelectCell must not
        // run as if another row had been entered; the refreshes it would do are called below.
        const QSignalBlocker block(PersonalSG);
        PersonalSG->ExchangeRows(row, other);
        PersonalSG->setCurrentCell(other, 1);
    }
    // The new order exists only as the order of rows until StoreFieldDefinitions turns it into
    // field indexes.
    FFieldsChanged = true;
    UpdateButtons();
    PlaceGridEditors();
    PersonalSG->viewport()->update();
}

// Removes the current row's field from the dialog after a question. The name field cannot be
// removed.
void TContGroupEditDialog::DelFieldBtnClick() {
    const int row = PersonalSG->currentRow();
    TContactField* field = GridField(row);
    if (!field || field->idField() == GroupNameField || ReadOnlyCB->isChecked()) return;
    // A database name with a server part always leads to the question. Otherwise the stored values
    // are checked first, and a field without any is removed without asking.
    if (!ExtractDBServer(FDB->DatabaseName()).isEmpty()) {
        if (Message(GetLangStr(614), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    } else if (FieldHasValues(*FDB, true, *field) &&
               Message(GetLangStr(615), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    SetGridEditing(PersonalSG, false, false);
    // The id is copied while the field still exists; the pointer is not used after the field is
    // deleted.
    const qint32 id = field->idField();
    {
        const QSignalBlocker block(PersonalSG);
        RemoveGridRow(row);
        // The row that moves up becomes current, or the new last one: deleting row 4 of five gives
        // min(4, 3) = 3.
        PersonalSG->setCurrentCell(std::min(row, PersonalSG->rowCount() - 1), 1);
    }
    // This changes the dialog's field list. StoreFieldDefinitions later finds the id missing there
    // and deletes the field from the database's definitions.
    FContacts->Fields().DeleteField(id, false, false);
    FFieldsChanged = true;
    FitGridColumns();
    // Called directly because the signals were blocked. With -1 as the previous row there is no
    // tag scan, and an address block is entered at its first line.
    PersonalSGSelectCell(PersonalSG->currentRow(), -1);
}

// ---- field commands ----------------------------------------------------------------------------

void TContGroupEditDialog::AddFieldUpdate() {
    // Each command needs the right to change fields, an unlocked group and its dialog hook in the
    // edit services; the buttons copy the state of the commands.
    const bool on = MayChangeFields() && !IsLocked();
    TContEditServices& s = ContEditServices();
    AddField->setEnabled(on && bool(s.FieldDialog));
    AddFieldBtn->setEnabled(AddField->isEnabled());
    EditField->setEnabled(on && bool(s.FieldsDialog));
    EditFieldBtn->setEnabled(EditField->isEnabled());
}

void TContGroupEditDialog::AddFieldBtnClick() {
    // The state is worked out again at the click, since the lock or the rights may have changed
    // since the last update.
    AddFieldUpdate();
    if (!AddField->isEnabled()) return;
    int index = -1;
    // The dialog returns the new field's place in index. A cancelled dialog or an index outside
    // the list changes nothing here.
    if (!ContEditServices().FieldDialog(this, FContacts->Fields(), index, -1) || index < 0 ||
        index >= FContacts->Fields().Count())
        return;
    TContactField* field = FContacts->Fields().Get(index);
    // A field that was created but not enabled gets no row.
    if (!field || field->Enabled() != 1) return;
    // An address part the dialog added belongs to its block's row.
    if (field->GetFieldType() == ftAddress && field->GetidParent() != field->idField()) {
        field = FContacts->Fields().FindField(field->GetidParent());
        if (!field) return;
    }
    FFieldsChanged = true;
    AppendGridRow(field);
}

// Runs the dialog for all fields and then adapts the rows: fields still enabled are refilled in
// place, new ones are added at the end and the others are removed.
void TContGroupEditDialog::EditFieldsBtnClick() {
    AddFieldUpdate();
    if (!EditField->isEnabled()) return;
    TContactFieldList& fields = FContacts->Fields();
    // Typed values go into FContact first, because the rows are refilled from it. The ids are also
    // noted before the dialog, as GridRowValue needs the order they had then.
    StoreGridRows();
    QStringList oldIDs;
    for (qsizetype i = 0; i < fields.Count(); ++i) oldIDs << QString::number(fields.Get(i)->idField());
    if (!ContEditServices().FieldsDialog(this, fields)) return;
    FFieldsChanged = true;
    // While this is set, text changes do not mark the group as modified and a text editor being
    // left does not write its old text into a refilled cell.
    FFilling = true;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        if (!IsGroupRowField(*field)) continue;
        int row = -1;
        for (int r = 0; r < PersonalSG->rowCount(); ++r)
            if (PersonalSG->FieldID(r) == field->idField()) row = r;
        if (row >= 0) {
            const bool current = row == PersonalSG->currentRow();
            FillGridRow(field, row, &oldIDs);
            // Refilling the row deleted its text editor, so the current row needs a new one.
            if (current && GroupRichRowKind(field->GetFieldType())) EnsureGridTextEditor(row);
            continue;
        }
        // The single emptied row is used before a new one is added, as in AppendGridRow.
        if (PersonalSG->rowCount() == 1 && PersonalSG->FieldID(0) == 0) {
            row = 0;
        } else {
            const QSignalBlocker block(PersonalSG);
            row = PersonalSG->rowCount();
            PersonalSG->setRowCount(row + 1);
        }
        FillGridRow(field, row, &oldIDs);
        if (field->GetFieldType() == ftYesNo && GridRowValue(field, &oldIDs).isEmpty())
            PersonalSG->SetCell(1, row, field->Values().value(1));
    }
    {
        const QSignalBlocker block(PersonalSG);
        // Going from the end keeps the rows still to be visited at their numbers when one is
        // removed.
        for (int row = PersonalSG->rowCount() - 1; row >= 0; --row) {
            const TContactField* field = GridField(row);
            // A row goes when its id is no longer in the list or its field no longer qualifies,
            // for example after it was disabled. The empty row stays.
            if (PersonalSG->FieldID(row) == 0 || (field && IsGroupRowField(*field))) continue;
            RemoveGridRow(row);
        }
    }
    FFilling = false;
    // Check lists keep only the values their field still lists.
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        if (const TContactField* field = GridField(row); field && field->GetFieldType() == ftCheckList) {
            // The value takes a round trip through the contact, and the cell then shows what the
            // contact kept of it.
            FContact->SetFieldByIDHTML(field->idField(), PersonalSG->Cell(1, row));
            PersonalSG->SetCell(1, row, FContact->GetFieldByIDHTML(field->idField()));
        }
    // Removing rows can leave the current row past the end or at -1; row 0 takes over then.
    if (PersonalSG->currentRow() >= PersonalSG->rowCount() || PersonalSG->currentRow() < 0)
        PersonalSG->setCurrentCell(0, 1);
    FitGridColumns();
    // Passing the same row twice sets up its editing again without a tag scan and without
    // releasing other text editors.
    PersonalSGSelectCell(PersonalSG->currentRow(), PersonalSG->currentRow());
}

// Brings the database's field definitions in line with the dialog's list, in three steps within
// one transaction: dropped fields, order, then the list itself.
void TContGroupEditDialog::StoreFieldDefinitions() {
    TContactFieldList& mine = FContacts->Fields();
    {
        TWriteTransaction write(*FDB);
        // What the user switched off is deleted (custom) or
        // disabled (built-in) in the database.
        TContactFieldList fresh(*FDB, true);
        // Deleting takes fields out of the enabled ones being walked, so the loop runs backwards
        // to avoid skipping any.
        for (qsizetype i = fresh.EnabledCount() - 1; i >= 0; --i) {
            const qint32 id = fresh.Get(i)->idField();
            if (mine.IndexOfField(id, true) >= 0) continue;
            // If this group had a value in the dropped field, its change time is renewed.
            if (!FContact->GetFieldByID(id).isEmpty()) FContact->SetLastChanged(TDateTime::Now());
            fresh.DeleteField(id, true, true);
        }
        // The grid's order becomes the definitions' order.
        qint32 index = 0;
        // One running index goes through all rows, and an address block uses one number for each
        // of its lines. A name, a three-line address and a phone get 0, then 1 to 3, then 4.
        for (int row = 0; row < PersonalSG->rowCount(); ++row) {
            const int id = PersonalSG->FieldID(row);
            if (id == 0) continue;
            if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) {
                for (int line = 0; line < sub->rowCount(); ++line)
                    if (TContactField* f = mine.FindField(sub->FieldID(line))) f->SetIndex(index++);
            } else if (TContactField* f = mine.FindField(id)) {
                f->SetIndex(index++);
            }
        }
        // The editor's list.
        StoreFieldsThroughCopy(*FDB, mine);
        // The hook runs after the fields are written and before the commit, so it is still inside
        // the transaction.
        if (TContEditServices& s = ContEditServices(); s.AfterFieldsWritten) s.AfterFieldsWritten();
        write.Commit();
    }
}

// ---- wiring ------------------------------------------------------------------------------------

void TContGroupEditDialog::SetUpGrid() {
    // Connects the grid to its handlers once; the rows themselves come from FillGrid.
    PersonalSG->setFrameShape(QFrame::NoFrame);
    PersonalSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PersonalSG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab is handled in PersonalSGKeyDown and in the text editors' key handler, so the table must
    // not move between cells on its own.
    PersonalSG->setTabKeyNavigation(false);
    const int grid = ProgramRowMetrics().GridRow;
    // Falls back to a scaled 20 when the program's row height is not set, and adds a scaled 6 to
    // either. Without scaling the fallback gives 26.
    PersonalSG->verticalHeader()->setDefaultSectionSize((grid > 0 ? grid : ScaleByDPI(20)) + ScaleByDPI(6));
    PersonalSG->EditorLeft = 10;
    // Painting is the moment when row positions are final, so the widgets are placed after it.
    PersonalSG->FOnAfterPaint = [this](TContGrid&) { PlaceGridEditors(); };
    PersonalSG->FOnDrawCell = [this](QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row) {
        return PersonalSGDrawCell(Painter, Option, Col, Row);
    };
    PersonalSG->FOnSetEditText = [this](TContGrid& Sender, int Col, int Row, const QString& Text) {
        PersonalSGSetEditText(Sender, Col, Row, Text);
    };
    // Date rows get an editor with the input mask of the date format; for other rows no special
    // editor is supplied.
    PersonalSG->FOnCreateEditor = [this](QWidget* Parent, int, int Row) -> QWidget* {
        if (!dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(Row))) return nullptr;
        auto* edit = new TMaskedDateEdit(Parent);
        edit->SetEditMask(DateEditMask.Get());
        return edit;
    };
    // The signal passes the current row and column first and the previous ones after them; the
    // columns are not used.
    connect(PersonalSG, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int Previous, int) { PersonalSGSelectCell(Row, Previous); });
    PersonalSG->installEventFilter(this);
    PersonalSG->viewport()->installEventFilter(this);
    // Without tracking, mouse moves arrive only while a button is held, and the link cursor and
    // hints would not appear.
    PersonalSG->viewport()->setMouseTracking(true);
    Panel2->installEventFilter(this);
    connect(PersonalSG->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceGridEditors(); });
    SetUpGridRowButtons(
        *MoveUpBtn, *MoveDownBtn, *DelFieldBtn, [this](QToolButton* Button) { MoveUpBtnClick(Button); },
        [this] { DelFieldBtnClick(); });
}

// Sorts the events of the grid, its panel, the address blocks and the text editors; true stops an
// event here. The outer grid is tested before the address blocks because both are TContGrid.
bool TContGroupEditDialog::GridEventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == PersonalSG) {
        if (type == QEvent::KeyPress) return PersonalSGKeyDown(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::KeyRelease) PersonalSGKeyUp(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::Resize) FitGridColumns();
        // Leaving the grid from the first row scans the name for tags, as leaving that row within
        // the grid does.
        if (type == QEvent::FocusOut && PersonalSG->currentRow() == 0) ScanNameForTags();
        return false;
    }
    if (Watched == Panel2 && type == QEvent::Resize) {
        FitGridColumns();
        PlaceGridEditors();
        return false;
    }
    if (Watched == PersonalSG->viewport()) {
        switch (type) {
        case QEvent::MouseMove: PersonalSGMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint()); break;
        case QEvent::MouseButtonRelease: PersonalSGMouseUp(static_cast<QMouseEvent*>(Event)->position().toPoint()); break;
        case QEvent::MouseButtonDblClick:
            PersonalSGDblClick(static_cast<QMouseEvent*>(Event)->position().toPoint());
            // The double click is used up, so the table does not also act on it.
            return true;
        case QEvent::Leave: HideItemHint(); break;
        default: break;
        }
        return false;
    }
    // Over an address block or a text editor the wheel moves the current row by one.
    auto wheel = [this](QObject* Sender, QEvent* E) {
        const bool down = static_cast<QWheelEvent*>(E)->angleDelta().y() < 0;
        if (auto* sub = dynamic_cast<TContGrid*>(Sender)) {
            // Through the block's lines first, then on to the next row.
            if (down && sub->currentRow() < sub->rowCount() - 1) return false;
            if (!down && sub->currentRow() > 0) return false;
        }
        const int next = PersonalSG->currentRow() + (down ? 1 : -1);
        // At the first or last row the wheel event is used up without effect.
        if (next < 0 || next >= PersonalSG->rowCount()) return true;
        // The focus moves to the grid before the row changes, so that PersonalSGSelectCell can
        // still pass it on to an address block or an editor.
        if (!dynamic_cast<TTagEditFrame*>(PersonalSG->Object(next))) PersonalSG->setFocus();
        PersonalSG->setCurrentCell(next, 1);
        return true;
    };
    if (auto* sub = dynamic_cast<TContGrid*>(Watched)) {
        if (type == QEvent::KeyPress) return AddressGridKeyDown(*PersonalSG, *sub, static_cast<QKeyEvent*>(Event));
        if (type == QEvent::FocusIn) {
            const int row = GridRowOfObject(sub);
            if (row >= 0 && row != PersonalSG->currentRow()) {
                // The focus came directly into the block, for instance by a click on one of its
                // lines. With signals on, PersonalSGSelectCell would jump to the block's first or
                // last line instead of staying on the clicked one.
                const QSignalBlocker block(PersonalSG);
                PersonalSG->setCurrentCell(row, 1);
                UpdateButtons();
                PlaceGridEditors();
            }
        }
        return false;
    }
    // Catches the direct children of an address block, such as its viewport, and takes only their
    // wheel events.
    if (Watched && dynamic_cast<TContGrid*>(Watched->parent()) && Watched->parent() != PersonalSG) {
        if (type == QEvent::Wheel) return wheel(Watched->parent(), Event);
        return false;
    }
    // The filter is installed on the text edit inside the frame, so the way up through the parents
    // leads to the frame that stands in the row.
    for (QObject* o = Watched; o; o = o->parent()) {
        auto* rich = dynamic_cast<TTagEditFrame*>(o);
        if (!rich) continue;
        // The notes editor has no row, and a detached editor is no longer in use; neither is
        // handled here.
        if (rich == NotesMem || rich->parentWidget() != Panel2) return false;
        if (type == QEvent::KeyPress) return GridTextEditorKeyDown(rich, static_cast<QKeyEvent*>(Event));
        if (type == QEvent::FocusIn) {
            const int row = GridRowOfObject(rich);
            if (row >= 0 && row != PersonalSG->currentRow()) {
                // As with the address blocks, the row follows the focus without
                // PersonalSGSelectCell, which would select the whole text.
                const QSignalBlocker block(PersonalSG);
                PersonalSG->setCurrentCell(row, 1);
                UpdateButtons();
            }
        }
        if (type == QEvent::Wheel) return wheel(rich, Event);
        return false;
    }
    return false;
}
