// The contact editor's all-fields page: one grid row per field with the
// editor object of its kind over the value cell, the groups and notes rows,
// selection, typing, toggles, keys, mouse, drawing, moving and deleting
// field rows, and the move of the shared controls between the two pages.
#include "modules/contacts/ContEditDlg.h"

#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "core/web/WebFunctions.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The row editors carry their field id under this name. Handlers such as CheckListBtnClick and
// MapBtnClick read it back, so a button finds its field without knowing its row, which changes
// when rows are moved or deleted.
constexpr char FieldIDProperty[] = "vexaFieldID";

// Both ends count: 90 and 99 are pseudo ids, 100 is not. FillGrid skips these ids in its field
// loop and gives 99, the notes, a row of its own at the end.
bool IsPseudo(int ID) {
    return ID >= 90 && ID <= 99;
}

// The kinds whose cell text is tag markup. Their rows are edited in a TTagEditFrame, drawn through
// DrawHighlightedTagText and searched for links inside the markup.
bool RichRowKind(TFieldType Type) {
    return Type == ftText || Type == ftInternet;
}

// The field ids whose definition cannot be deleted from the grid.
bool Undeletable(int ID) {
    // Checked in two places: UpdateGridFieldButtons greys the delete button by it, and
    // DelFieldBtnClick tests it again before it deletes.
    return ID == 1 || ID == 2 || ID == 21 || ID == 77 || ID == 80 || ID == 99;
}

} // namespace

// ---- the row model ----------------------------------------------------------------------------

TContactField* TContEditDialog::GridField(int Row) const {
    // Gives null for a row outside the grid, for a row with id 0 (the groups row, or the
    // placeholder of a grid without fields) and for an id that has no definition. Callers have to
    // test the result.
    if (!FContacts || Row < 0 || Row >= PersonalSG->rowCount()) return nullptr;
    const int id = PersonalSG->FieldID(Row);
    return id == 0 ? nullptr : FContacts->Fields().FindField(id);
}

// Looks the row up at the time of the event. The handlers therefore capture the editor object and
// not a row number, which would go stale as soon as rows are exchanged, added or deleted. Callers
// take a negative result as "in no row".
int TContEditDialog::GridRowOfObject(const QObject* Object) const {
    return GridRowHolding(*PersonalSG, Object);
}

// Ends the life of a row's editor object. The grid slot is cleared before the delete, so that no
// placing pass can meet a dangling pointer.
void TContEditDialog::FreeGridObject(int Row) {
    QWidget* object = PersonalSG->Object(Row);
    PersonalSG->SetObject(Row, nullptr);
    // The notes editor is shared by both pages and outlives the rows; it is only detached from its
    // row.
    if (!object || object == NotesMem) return;
    // The map button is a child of Panel3 and not of the nested grid, so deleting the grid would
    // leave the button behind on the panel.
    if (auto* sub = dynamic_cast<TContGrid*>(object))
        if (sub->MapBtn) delete sub->MapBtn.data();
    delete object;
}

// ---- filling -----------------------------------------------------------------------------------

void TContEditDialog::FillGrid() {
    // Rebuilds the whole grid. The resulting order is relied on throughout: field rows first, then
    // the groups row at count - 2 and the notes row at count - 1, so the last field row is count -
    // 3.
    if (!FContact || !FContacts) return;
    // The former value is kept and put back at the end, so that a caller that had already set the
    // flag still finds it set afterwards.
    const bool guard = FDontChangeBack;
    FDontChangeBack = true;
    // The editors have to go while the rows still point to them; after the row count is reset
    // nothing would lead to them any more.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) FreeGridObject(row);
    // Going through zero drops the old cells. The one row made next is taken by the first field,
    // and without any field it stays empty with id 0, which AppendGridRow recognises as the
    // placeholder.
    PersonalSG->setRowCount(0);
    PersonalSG->setRowCount(1);
    TContactFieldList& fields = FContacts->Fields();
    int row = 0;
    bool any = false;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        const int id = field->idField();
        if (IsPseudo(id) || field->Enabled() != 1) continue;
        // An address is one grid row for several fields. Just the head, whose parent id is its own
        // id, gets the row; the other parts become lines of the nested grid made in FillGridRow.
        if (field->GetFieldType() == ftAddress && field->GetidParent() != id) continue;
        // The first field uses the row that exists already, later ones add theirs. With three
        // fields the count goes 1, 2, 3 while row goes 0, 1, 2.
        if (any) PersonalSG->setRowCount(++row + 1);
        any = true;
        FillGridRow(field, row, nullptr);
    }
    // The groups row.
    PersonalSG->setRowCount(PersonalSG->rowCount() + 1);
    const int groups = PersonalSG->rowCount() - 1;
    PersonalSG->SetCell(0, groups, GetLangStr(220));
    // Id 0 marks a row without a field definition, so GridField gives null here and the row is
    // neither typed into as a field nor moved or deleted.
    PersonalSG->SetFieldID(groups, 0);
    QString names;
    // A stored contact shows its own groups. One not stored yet shows the name of the group in
    // FidGroup, if there is one, and otherwise an empty cell.
    if (FContact->GetIsStored()) {
        names = FContact->GetGroupNames();
    } else if (FidGroup != 0) {
        TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select Subject from GroupEditView where idContact=:P0"));
        q.Params()[0].SetAsInt64(FidGroup);
        q.ExecQuery();
        if (!q.Eof()) names = q.Fields(0).AsUTF8String();
        q.Close();
    }
    PersonalSG->SetCell(1, groups, names);
    PersonalSG->setRowHeight(groups, PersonalSG->DefaultRowHeight());
    // The notes row.
    PersonalSG->setRowCount(PersonalSG->rowCount() + 1);
    // The notes row must exist and carry id 99 even when no field definition is found, because
    // other methods address it by its position as the last row.
    if (TContactField* notes = fields.FindField(99)) FillGridRow(notes, PersonalSG->rowCount() - 1, nullptr);
    else PersonalSG->SetFieldID(PersonalSG->rowCount() - 1, 99);
    PersonalSG->setRowHeight(PersonalSG->rowCount() - 1, PersonalSG->DefaultRowHeight() * 10);
    // On the all-fields page the notes editor lies over the notes row.
    if (NotesMem->parentWidget() == Panel3) PersonalSG->SetObject(PersonalSG->rowCount() - 1, NotesMem);
    // Put back before a cell is selected: the selection runs PersonalSGSelectCell, which may
    // create an editor, and that should see the caller's state of the flag.
    FDontChangeBack = guard;
    if (PersonalSG->currentRow() < 0) PersonalSG->setCurrentCell(0, 1);
    else PersonalSG->setCurrentCell(PersonalSG->currentRow(), 1);
    FitGridColumns();
    UpdateGridFieldButtons();
}

// Reads a field's markup from the contact. OldIDs lists the field ids in the order in which the
// contact's values are stored, so the value is fetched by position: with the list 5, 12, 7 the
// value of field 12 is read at position 1. A field that is not in the list is empty.
QString TContEditDialog::GridRowValue(TContactField* Field, const QStringList* OldIDs) {
    const int id = Field->idField();
    QString value;
    if (OldIDs) {
        const qsizetype at = OldIDs->indexOf(QString::number(id));
        value = at < 0 ? QString() : FContact->GetFieldHTML(at);
    } else {
        value = FContact->GetFieldByIDHTML(id);
    }
    // An empty display name is shown as the one composed from FTempContact. This fills the cell
    // and writes nothing to the contact.
    if (id == 77 && value.isEmpty()) value = ComposeDisplayName(FTempContact, true);
    return value;
}

// Fills one existing row: name, id, value text and, for the kinds that need one, a newly made
// editor object. The object is created hidden and without a position; PlaceGridEditors places and
// shows it after the grid has painted.
void TContEditDialog::FillGridRow(TContactField* Field, int Row, const QStringList* OldIDs) {
    if (!Field || Row < 0 || Row >= PersonalSG->rowCount()) return;
    const int id = Field->idField();
    const TFieldType kind = Field->GetFieldType();
    const QString value = GridRowValue(Field, OldIDs);
    PersonalSG->SetCell(0, Row, Field->GetName());
    PersonalSG->SetFieldID(Row, id);
    // A check box row keeps an empty cell, since the box shows the state and any text would be
    // drawn next to it.
    PersonalSG->SetCell(1, Row, kind == ftCheckBox ? QString() : value);
    PersonalSG->setRowHeight(Row, PersonalSG->DefaultRowHeight());
    // Notes end here, before FreeGridObject: their editor is the shared NotesMem, which other
    // methods attach to the row.
    if (id == 99) {
        PersonalSG->setRowHeight(Row, PersonalSG->DefaultRowHeight() * 10);
        return;
    }
    FreeGridObject(Row);
    const bool readOnly = FContact->GetReadOnly();
    QWidget* object = nullptr;
    switch (kind) {
    case ftDate: {
        auto* frame = new TDateFieldFrame(Panel3);
        // Text that is no date falls back to the value 0, which this dialog treats as "no date".
        // The change handlers are set after Load, so what Load puts into the frame cannot come
        // back as an edit by the user.
        frame->Load(*FDB, FidContact, id, TextToDate(value, TDateTime(0.0)));
        frame->OnDateChange = [this](TDateFieldFrame& Sender) { GridDateChange(Sender); };
        frame->OnReminderChange = [this](TDateFieldFrame& Sender) { GridReminderChange(Sender); };
        frame->setEnabled(!readOnly);
        object = frame;
        break;
    }
    case ftComboBox: {
        auto* combo = new QComboBox(Panel3);
        combo->setEnabled(!readOnly);
        combo->addItems(Field->Values());
        // A stored value that is missing from the list gives index -1, which leaves the combo box
        // without a selection, while the cell still shows the stored text.
        combo->setCurrentIndex(int(Field->Values().indexOf(value)));
        combo->setItemDelegate(NewStatusItemDelegate(combo));
        // The user's choices only: a change the program makes does not echo.
        connect(combo, &QComboBox::activated, this, [this, combo] { GridChoiceChange(combo); });
        object = combo;
        break;
    }
    case ftYesNo:
        // An empty value stays empty and the first value stays as it is; any other text is shown
        // as the second value. With the values A and B, a stored "x" appears as B. The contact
        // itself is not changed.
        if (!value.isEmpty() && value != Field->Values().value(0)) PersonalSG->SetCell(1, Row, Field->Values().value(1));
        break;
    case ftCheckBox: {
        auto* box = new QCheckBox(Panel3);
        box->setEnabled(!readOnly);
        // Any stored text at all means checked; an empty value means unchecked.
        box->setChecked(!value.isEmpty());
        // The signal clicked is not sent by setChecked, so program changes stay silent. It is sent
        // by click(), which ToggleGridRow uses for the keyboard and for clicks beside the box.
        connect(box, &QCheckBox::clicked, this, [this, box] { GridChoiceChange(box); });
        object = box;
        break;
    }
    case ftPhone: {
        auto* button = new QToolButton(Panel3);
        // PlaceGridEditors and PersonalSGSetEditText recognise the dial button by this object
        // name. It tells the button apart from the check-list button, which has the same class but
        // another place and other rules of visibility.
        button->setObjectName(QStringLiteral("GridDialBtn"));
        button->setAutoRaise(true);
        // Without a focus policy a click on the button leaves the focus, and with it an open cell
        // editor, where it is.
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QStringLiteral("\u260E"));
        button->setToolTip(GetLangStr(10364));
        button->setProperty(FieldIDProperty, id);
        connect(button, &QToolButton::clicked, this, [this, button] { GridDialBtnClick(button); });
        object = button;
        break;
    }
    case ftAddress: {
        PersonalSG->SetCell(0, Row, Field->GetAddressName());
        // The nested grid has a single column, so its values are in column 0, whereas PersonalSG
        // keeps names in column 0 and values in column 1. PersonalSGSetEditText serves both and
        // picks the column by the column count.
        auto* sub = new TContGrid(1, Panel3);
        sub->setObjectName(QStringLiteral("AddressGrid"));
        sub->setFrameShape(QFrame::NoFrame);
        // No scroll bar is needed, as the outer row is made tall enough below to show each line.
        sub->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sub->verticalHeader()->setDefaultSectionSize(PersonalSG->DefaultRowHeight());
        sub->horizontalHeader()->setStretchLastSection(true);
        sub->setTabKeyNavigation(false);
        sub->setShowGrid(false);
        sub->FOnDrawCell = [this, sub](QPainter& Painter, const QStyleOptionViewItem& Option, int, int Line) {
            return AddressGridDrawCell(*sub, Painter, Option, Line);
        };
        sub->FOnSetEditText = [this](TContGrid& Sender, int Col, int Line, const QString& Text) {
            PersonalSGSetEditText(Sender, Col, Line, Text);
        };
        connect(sub, &QTableWidget::currentCellChanged, this,
                [this, sub](int Line, int, int, int) { AddressGridSelectCell(*sub, Line); });
        // Two filters, because the events arrive at different widgets: keys and focus at the grid
        // itself, the wheel at its viewport. GridEventFilter has a branch for each.
        sub->installEventFilter(this);
        sub->viewport()->installEventFilter(this);
        TContactFieldList& fields = FContacts->Fields();
        int line = 0;
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            TContactField* part = fields.Get(i);
            // The head is its own parent, so it passes this test too and becomes a line among its
            // parts, in the order of the field list.
            if (part->GetFieldType() != ftAddress || part->GetidParent() != id) continue;
            sub->setRowCount(line + 1);
            sub->SetFieldID(line, part->idField());
            sub->SetCell(0, line, GridRowValue(part, OldIDs));
            ++line;
        }
        // With no enabled part the nested grid still gets one line, bound to the head's id, so
        // there is a line to select and to type into.
        if (sub->rowCount() == 0) {
            sub->setRowCount(1);
            sub->SetFieldID(0, id);
        }
        auto* map = new QToolButton(Panel3);
        map->setObjectName(QStringLiteral("GridMapBtn"));
        map->setAutoRaise(true);
        map->setFocusPolicy(Qt::NoFocus);
        SetMapButtonFace(map);
        map->setToolTip(GetLangStr(10365));
        map->setProperty(FieldIDProperty, id);
        connect(map, &QToolButton::clicked, this, [this, map] { MapBtnClick(map); });
        // The nested grid keeps the pointer so that PlaceGridEditors can move the button along
        // with the row and FreeGridObject can delete it.
        sub->MapBtn = map;
        map->raise();
        SetGridEditing(sub, !ReadOnlyCB->isChecked() && Row == PersonalSG->currentRow(), false);
        const int n = sub->rowCount();
        // Room for n lines plus one pixel between neighbours: four lines at a row height of 26
        // give 26 * 4 + 3 = 107.
        PersonalSG->setRowHeight(Row, PersonalSG->DefaultRowHeight() * n + n - 1);
        object = sub;
        break;
    }
    case ftCheckList: {
        auto* button = new QToolButton(Panel3);
        button->setObjectName(QStringLiteral("CheckListBtn"));
        button->setText(QStringLiteral("..."));
        button->setProperty(FieldIDProperty, id);
        connect(button, &QToolButton::clicked, this, [this, button] { CheckListBtnClick(button); });
        object = button;
        break;
    }
    // Text and internet rows get no object here. Theirs is made by EnsureGridTextEditor when the
    // row is selected, so a long grid does not hold a rich-text editor for every row.
    default:
        break;
    }
    if (object) {
        // Hidden until placed; otherwise the object could appear at the panel's corner before the
        // first placing pass.
        object->setProperty(FieldIDProperty, id);
        object->hide();
        PersonalSG->SetObject(Row, object);
    }
    // Refilling the current row changes no selection, so PersonalSGSelectCell will not run and the
    // in-place editing has to be set here.
    if (Row == PersonalSG->currentRow())
        SetGridEditing(PersonalSG, !ReadOnlyCB->isChecked() && (kind == ftDate || kind == ftPhone), false);
    // Filling a row can also reach the other page: once at least seven field frames exist, a field
    // that FindFrameField does not find gets an editor there as well.
    if (FFieldFrames.size() >= 7 && !FindFrameField(id)) AddFrameEditor(Field, false);
}

// Puts a new field row directly above the groups row. It needs the layout made by FillGrid, that
// is at least one field or placeholder row plus groups and notes.
void TContEditDialog::AppendGridRow(TContactField* Field) {
    if (!Field || PersonalSG->rowCount() < 3) return;
    // The empty first row of a grid without field rows takes the field;
    // otherwise the groups and notes rows move down by one.
    const bool placeholder = PersonalSG->FieldID(0) == 0 && PersonalSG->Cell(0, 0).isEmpty() &&
                             PersonalSG->rowCount() == 3;
    if (!placeholder) {
        // The notes row must be copied before the groups row, or the groups row would overwrite
        // it. With five rows before: the count becomes 6, row 4 (notes) goes to 5, row 3 (groups)
        // goes to 4, and row 3 is free for the field.
        PersonalSG->setRowCount(PersonalSG->rowCount() + 1);
        const int count = PersonalSG->rowCount();
        PersonalSG->CopyRow(count - 2, count - 1);
        PersonalSG->CopyRow(count - 3, count - 2);
        // The copied row's object now belongs to the row below.
        PersonalSG->SetObject(count - 3, nullptr);
    }
    // Holds for both cases: a used placeholder gives 3 - 3 = 0, the example with six rows gives 3.
    const int row = PersonalSG->rowCount() - 3;
    FillGridRow(Field, row, nullptr);
    // A newly added yes/no field starts with its second value in the cell, where FillGridRow would
    // have left it empty. The contact is not written here.
    if (Field->GetFieldType() == ftYesNo) PersonalSG->SetCell(1, row, Field->Values().value(1));
    if (ContactEditPC->currentWidget() == AllFieldsTS) {
        PersonalSG->setCurrentCell(row, 1);
        if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) {
            PersonalSG->viewport()->update();
            // Selecting the cell that is already current sends no signal. Stepping to the row
            // above and back runs PersonalSGSelectCell again, now coming from above, so the
            // address starts at its first line. Row 0 has no neighbour above to step to.
            if (row > 0) {
                PersonalSG->setCurrentCell(row - 1, 1);
                PersonalSG->setCurrentCell(row, 1);
            }
            sub->setFocus();
        } else {
            PersonalSG->setFocus();
        }
    }
    FitGridColumns();
    UpdateGridFieldButtons();
}

// The name column is as wide as its longest text plus 40, the value column takes the rest less one
// pixel. With a longest name of 120 in a viewport of 600 that is 160 and 439. It has to run again
// whenever names, rows or the grid's width change.
void TContEditDialog::FitGridColumns() {
    const QFontMetrics fm(PersonalSG->font());
    int widest = 6;
    for (int row = 0; row < PersonalSG->rowCount(); ++row)
        widest = std::max(widest, fm.horizontalAdvance(PersonalSG->Cell(0, row)));
    PersonalSG->setColumnWidth(0, widest + 40);
    PersonalSG->setColumnWidth(1, std::max(10, PersonalSG->viewport()->width() - widest - 41));
}

// On the groups row, which has id 0, the buttons keep their state; PlaceGridEditors hides their
// panel there anyway.
void TContEditDialog::UpdateGridFieldButtons() {
    const int row = PersonalSG->currentRow();
    const int id = PersonalSG->FieldID(row);
    if (id == 0) return;
    DelFieldBtn->setEnabled(!Undeletable(id));
    MoveUpBtn->setEnabled(row > 0);
    // The last field row is count - 3 and cannot go further down. With six rows the button works
    // in rows 0 to 2 and is off in row 3.
    MoveDownBtn->setEnabled(row < PersonalSG->rowCount() - 3);
}

// ---- placing the editor objects -----------------------------------------------------------------

// The objects are made after the grid and so lie above it; only the field
// buttons need raising over the objects made after them.
void TContEditDialog::PlaceGridEditors(TContGrid& Grid) {
    // Runs after each paint of the grid and once directly from PersonalSGSelectCell. Scrolling,
    // resizing and moved rows therefore need no code of their own to move the editors: the paint
    // they cause brings the objects back over their cells. Geometry is in the coordinates of
    // Panel3, the parent of the objects.
    const int count = Grid.rowCount();
    const int H = Grid.DefaultRowHeight();
    const int B = FieldsBtnPan->width();
    const int current = Grid.currentRow();
    const bool locked = ReadOnlyCB->isChecked();
    const int clientWidth = Grid.viewport()->width();
    const QPoint origin = Grid.viewport()->mapTo(Panel3, QPoint(0, 0));
    for (int r = 0; r < count; ++r) {
        const QRect R = Grid.CellRectInParent(1, r);
        const bool onScreen = Grid.IsRowOnScreen(r);
        if (r == current) {
            // QRect::right() is the last pixel inside, hence the + 1. For a cell from 160 to 559
            // and a panel 60 wide the panel starts at 500 and ends with the cell.
            FieldsBtnPan->setGeometry(R.right() + 1 - B, R.top(), B, H);
            // The groups and notes rows cannot be moved or deleted, so the buttons are hidden
            // there, as they are when the contact is locked or the row is scrolled away.
            FieldsBtnPan->setVisible(!locked && r < count - 2 && onScreen && !NetworkLocked());
        }
        QWidget* object = Grid.Object(r);
        if (object) {
            auto* rich = dynamic_cast<TTagEditFrame*>(object);
            auto* combo = qobject_cast<QComboBox*>(object);
            auto* sub = dynamic_cast<TContGrid*>(object);
            auto* date = dynamic_cast<TDateFieldFrame*>(object);
            auto* box = qobject_cast<QCheckBox*>(object);
            auto* button = qobject_cast<QToolButton*>(object);
            const bool dial = button && button->objectName() == QLatin1String("GridDialBtn");
            bool visible;
            // A text editor shows in the current row and, for the notes, in the last row;
            // elsewhere the drawn cell text stands in for it. The same holds for a combo box
            // outside the current row. A dial button needs a number to dial. The other objects
            // show whenever their row does.
            if (rich) visible = (r == current || r == count - 1) && onScreen;
            else if (dial) visible = onScreen && !Grid.Cell(1, r).trimmed().isEmpty();
            else if (combo) visible = onScreen && r == current;
            else visible = onScreen;
            if (rich) {
                // Skips an editor that does not belong to this page at the moment. One parked by
                // ReleaseGridTextEditors has no parent, and showing it would open it as a window
                // of its own; the notes editor may be on the other page.
                if (rich->parentWidget() == Panel3) {
                    if (r == count - 1)
                        rich->setGeometry(origin.x(), R.top() + 1, R.right() + 1 - origin.x(),
                                          std::max(Grid.rowHeight(r), Grid.viewport()->height() - (R.top() - origin.y())));
                    else if (r == current)
                        rich->setGeometry(R.left() + 8, R.top() + 2, FieldsBtnPan->x() - R.left() - 9, H - 2);
                    else
                        rich->setGeometry(R.left() + 8, R.top() + 2, R.width() - 9, H - 2);
                    // Visibility is touched only when it differs. This code runs after a paint,
                    // and each showing or hiding repaints the grid beneath it.
                    if (rich->isVisible() != visible) rich->setVisible(visible);
                }
            } else {
                if (visible) {
                    if (date) {
                        // The typed date stays visible in the cell, so the frame starts to the
                        // right of it. The width of a sample date in the current format tells how
                        // much room the text needs.
                        const int W = QFontMetrics(font()).horizontalAdvance(ContactDateToStr(TDateTime(1.0))) + 4;
                        const int D = ScaleByDPI(14);
                        const int h = date->sizeHint().height();
                        date->setGeometry(R.left() + W + D, R.top() + (H - h) / 2, R.width() - W - D, h);
                    } else if (box) {
                        box->setGeometry(R.left() + Grid.EditorLeft + 2, R.top(), H, H);
                    } else if (combo) {
                        int widest = 0;
                        for (int i = 0; i < combo->count(); ++i)
                            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
                        // As wide as its longest entry plus 36, but not wider than the space left.
                        // In a viewport of 600 with the cell at 160, buttons of 60 and an inset of
                        // 10, the limit is 370. The floor of 20 below catches a very narrow grid,
                        // where the limit may turn negative.
                        const int w = std::min(clientWidth - (R.left() - origin.x()) - (r == current ? B : 0) -
                                                   ScaleByDPI(10),
                                               widest + 36);
                        const int h = combo->sizeHint().height();
                        combo->setGeometry(R.left() + ScaleByDPI(10), R.top() + (H - h) / 2, std::max(20, w), h);
                    } else if (dial) {
                        button->setGeometry(R.right() + 1 - H, R.top(), H, H);
                    } else if (button) {
                        // The check-list button keeps the width of the field buttons free in every
                        // row, so it does not jump when its row becomes current.
                        button->setGeometry(R.right() + 1 - H - B, R.top() + 2, H - 4, H - 4);
                        button->setEnabled(!locked);
                    } else if (sub) {
                        sub->setGeometry(R.left(), R.top(), R.width(), Grid.rowHeight(r));
                        sub->setColumnWidth(0, R.width());
                    }
                }
                if (object->isVisible() != visible) object->setVisible(visible);
                if (sub && sub->MapBtn) {
                    QToolButton* map = sub->MapBtn;
                    // Unlike the check-list button, the map button moves: it stands at the cell's
                    // edge and makes room for the field buttons only while its row is current and
                    // not locked.
                    map->setGeometry(R.right() + 1 - H - (r == current && !locked ? B : 0), R.top(), H, H);
                    // A blank address has nothing to look up, so the button is hidden until one of
                    // the lines holds text.
                    const bool show = visible && !GetSubGridValues(&Grid, Grid.FieldID(r)).trimmed().isEmpty();
                    if (map->isVisible() != show) map->setVisible(show);
                }
            }
        }
        // The field buttons lie over the current row's editor. Raised only
        // when something covers them: every raise repaints the grid below.
        if (r == current && FieldsBtnPan->isVisible() && Panel3->children().last() != FieldsBtnPan)
            FieldsBtnPan->raise();
        // The groups row has no editor object, only this button. PersonalSGDrawCell uses the
        // button's position to end the group names before it.
        if (r == count - 2) {
            MembershAllBtn->setGeometry(R.right() + 1 - H, R.top() + 2, H - 4, H - 4);
            if (MembershAllBtn->isVisible() != onScreen) MembershAllBtn->setVisible(onScreen);
        }
    }
}

// ---- text editors of text rows --------------------------------------------------------------------

void TContEditDialog::EnsureGridTextEditor(int Row) {
    // Makes sure that a text row or the notes row has its editor attached, and does nothing for a
    // row that already holds another kind of object. A new editor stays hidden; the caller places
    // and shows it.
    if (Row < 0 || Row >= PersonalSG->rowCount()) return;
    if (Row == PersonalSG->rowCount() - 1) PersonalSG->SetObject(Row, NotesMem);
    QWidget* object = PersonalSG->Object(Row);
    if (auto* rich = dynamic_cast<TTagEditFrame*>(object)) {
        // An editor parked by ReleaseGridTextEditors is taken back as it is. Setting a parent
        // leaves a widget hidden, so the caller still has to show it.
        if (!rich->parentWidget()) rich->setParent(Panel3);
        return;
    }
    if (object) return;
    auto* rich = new TTagEditFrame(Panel3);
    rich->setObjectName(QStringLiteral("GridTextEditor"));
    rich->FSingleLine = true;
    rich->hide();
    const int id = PersonalSG->FieldID(Row);
    rich->setProperty(FieldIDProperty, id);
    rich->RichViewEdit()->setProperty(FieldIDProperty, id);
    // The text is loaded before textChanged is connected, so the loading is not reported to
    // NameEditorChange as typing.
    rich->SetText(PersonalSG->Cell(1, Row));
    rich->RichViewEdit()->setReadOnly(ReadOnlyCB->isChecked() || FContact->GetReadOnly());
    // The filter sits on the inner text edit, which receives the events; GridEventFilter climbs
    // the parents from there to find the frame.
    rich->RichViewEdit()->installEventFilter(this);
    connect(rich->RichViewEdit(), &QTextEdit::textChanged, this, [this, rich] { NameEditorChange(rich); });
    rich->OnExit = [this](TTagEditFrame* Sender) { GridTextEditorExit(Sender); };
    rich->OnInputTag = [this](TTagEditFrame*, const QString& Tag) { InputTag(Tag); };
    PersonalSG->SetObject(Row, rich);
}

// Releases editors in two steps: the first call parks an editor, a later one deletes it. Deleting
// at once would be wrong when the selection is moved from inside the editor's own key event, as
// GridTextEditorKeyDown does, because Qt is still working with that widget. The groups and notes
// rows are left out.
void TContEditDialog::ReleaseGridTextEditors(int ExceptRow) {
    for (int row = 0; row < PersonalSG->rowCount() - 2; ++row) {
        if (row == ExceptRow) continue;
        auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(row));
        if (!rich || rich == NotesMem) continue;
        if (rich->parentWidget()) {
            // Parked for a return to the row; the next release frees it.
            rich->hide();
            rich->setParent(nullptr);
        } else {
            // Without a parent nobody else deletes the frame, so its row's pointer is cleared and
            // the frame freed here.
            PersonalSG->SetObject(row, nullptr);
            delete rich;
        }
    }
}

// Takes an edited text over into the cell and from there to the other copies through SyncFromGrid.
// It may run twice for one exit, once from the key handler and once from OnExit; the second run
// finds equal texts and stops. Notes do not pass through here.
void TContEditDialog::GridTextEditorExit(TTagEditFrame* Sender) {
    if (FDontChangeBack || !Sender || Sender == NotesMem) return;
    // A pending names field that belongs to this editor is cancelled first, even if the text turns
    // out to be unchanged.
    if (FNamesField != 0 && FNamesField == Sender->property(FieldIDProperty).toInt()) CancelNamesField();
    const int row = GridRowOfObject(Sender);
    if (row < 0) return;
    const QString text = Sender->GetText();
    if (PersonalSG->Cell(1, row) == text) return;
    PersonalSG->SetCell(1, row, text);
    SyncFromGrid(GridField(row), text);
    FModified = true;
}

// Lets the keys that would leave a single-line editor walk through the grid rows. True means the
// key is used up, false leaves it to the editor. The notes editor keeps all of these keys for
// itself, as it has several lines.
bool TContEditDialog::GridTextEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event) {
    const int row = PersonalSG->currentRow();
    const int count = PersonalSG->rowCount();
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int target = -1;
    bool handled = false;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // Tab moves on only without modifiers; in combination with others it is not a row move.
        if (Event->key() == Qt::Key_Tab && mods != Qt::NoModifier) return false;
        if (Sender == NotesMem) return false;
        handled = true;
        if (row < count - 1) target = row + 1;
        break;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        if (Sender == NotesMem && Event->key() == Qt::Key_Up) return false;
        if (Sender == NotesMem) return false;
        handled = true;
        if (row > 0) target = row - 1;
        else PersonalSG->setFocus();
        break;
    case Qt::Key_PageUp:
        if (Sender == NotesMem) return false;
        handled = true;
        target = 0;
        break;
    case Qt::Key_PageDown:
        if (Sender == NotesMem) return false;
        handled = true;
        target = count - 1;
        break;
    default:
        return false;
    }
    if (target >= 0) {
        // The text is saved before the selection moves, since the move parks this editor.
        GridTextEditorExit(Sender);
        PersonalSG->setCurrentCell(target, 1);
        // Asked for only after the move, because selecting a text row creates its editor. Text
        // editors and nested grids have taken the focus during the selection; for the other rows
        // the grid needs it.
        QWidget* object = PersonalSG->Object(target);
        if (!dynamic_cast<TTagEditFrame*>(object) && !dynamic_cast<TContGrid*>(object)) PersonalSG->setFocus();
    }
    return handled;
}

// ---- selecting a cell ------------------------------------------------------------------------------

void TContEditDialog::PersonalSGSelectCell(int ARow, int PreviousRow) {
    // A grid that holds no more than the placeholder has nothing to select. This is the central
    // step of each row change: it sets up in-place editing, opens or focuses the row's editor and
    // closes those of the other rows.
    if (PersonalSG->FieldID(0) == 0 || ARow < 0) return;
    const bool locked = ReadOnlyCB->isChecked();
    const QRect R = PersonalSG->CellRectInParent(1, ARow);
    PersonalSG->EditorWidthLimit = -1;
    // Stops the in-place editor at the field buttons, which lie over the right end of the current
    // row. A cell at 160 with buttons at 500 leaves 340.
    PersonalSG->EditorWidthLimit = FieldsBtnPan->x() - R.left();
    TContactField* field = GridField(ARow);
    const TFieldType kind = field ? field->GetFieldType() : ftText;
    // Dates and phone numbers are typed in the cell's own line editor; the other kinds have an
    // object for it or are toggled.
    const bool inPlace = field && (kind == ftDate || kind == ftPhone);
    PersonalSG->EditorReadOnly = locked;
    SetGridEditing(PersonalSG, inPlace && !locked && !NetworkLocked(), kind == ftDate);
    if (QWidget* editor = PersonalSG->InplaceEditor())
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setReadOnly(locked);
    QWidget* object = PersonalSG->Object(ARow);
    if (auto* sub = dynamic_cast<TContGrid*>(object)) {
        sub->setCurrentCell(PreviousRow > ARow ? sub->rowCount() - 1 : 0, 0);
        if (!locked) SetGridEditing(sub, true, false);
        sub->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(sub->InplaceEditor())) edit->selectAll();
    } else if (ARow == PersonalSG->rowCount() - 1 || (field && RichRowKind(kind))) {
        EnsureGridTextEditor(ARow);
        if (auto* rich = dynamic_cast<TTagEditFrame*>(PersonalSG->Object(ARow))) {
            rich->RichViewEdit()->setReadOnly(locked || FContact->GetReadOnly());
            // Placing now, rather than with the next paint, gives the editor its position before
            // it is shown and takes the focus.
            PlaceGridEditors(*PersonalSG);
            if (rich->parentWidget() == Panel3) rich->show();
            rich->RichViewEdit()->setFocus();
            // Entering a text row selects its text for overtyping. Notes are spared, where one key
            // press would otherwise replace the whole text.
            if (rich != NotesMem) rich->RichViewEdit()->selectAll();
        }
    }
    // Releases only when a text editor was opened in a different row. If the new row has a combo
    // box or a date, the old text editor stays attached and PlaceGridEditors merely hides it. A
    // call with both rows equal, as from AllFieldsTSShow, releases nothing.
    if (dynamic_cast<TTagEditFrame*>(PersonalSG->Object(ARow)) && ARow != PreviousRow) ReleaseGridTextEditors(ARow);
    // Only the address of the current row may have an open line editor.
    for (int row = 0; row < PersonalSG->rowCount() - 2; ++row)
        if (row != ARow)
            if (auto* sub = dynamic_cast<TContGrid*>(PersonalSG->Object(row))) SetGridEditing(sub, false, false);
    // The notes row is ten lines high, so it is scrolled fully into view.
    if (ARow == PersonalSG->rowCount() - 1) PersonalSG->scrollToBottom();
    UpdateGridFieldButtons();
    PersonalSG->viewport()->update();
}

// ---- typing and toggles ---------------------------------------------------------------------------

void TContEditDialog::PersonalSGSetEditText(TContGrid& Sender, int ACol, int ARow, const QString& Value) {
    // The common way in for typed text, called by the main grid, by the nested address grids, by
    // ToggleGridRow and after a dead link is removed. It updates the cell, compares with what the
    // contact holds and passes a real change on to SyncFromGrid.
    if (ReadOnlyCB->isChecked() || NetworkLocked()) return;
    if (Sender.columnCount() > 1 && ACol == 0) return;
    TContactField* field = nullptr;
    if (&Sender == PersonalSG) {
        field = GridField(ARow);
        // These rows do not take text from their own cell: address text comes from the nested
        // grid, and a check list is written by CheckListBtnClick.
        if (field && (field->GetFieldType() == ftAddress || field->GetFieldType() == ftCheckList)) return;
    } else if (FContacts) {
        field = FContacts->Fields().FindField(Sender.FieldID(ARow));
    }
    const int col = Sender.columnCount() > 1 ? 1 : 0;
    QWidget* object = &Sender == PersonalSG ? PersonalSG->Object(ARow) : nullptr;
    // While the flag is set, handlers that test it regard the writes to the date frame and the
    // cell as the program's own.
    FDontChangeBack = true;
    auto* date = dynamic_cast<TDateFieldFrame*>(object);
    // The calendar follows the typing at once, so that date frame and cell agree.
    if (date) date->SetTextDate(Value);
    const QString text = ControlCharsToSpaces(Value);
    Sender.SetCell(col, ARow, text);
    FDontChangeBack = false;
    if (field) {
        bool changed;
        if (field->GetFieldType() == ftDate) {
            // Dates are compared by value, not by text, so the same day typed in another form is
            // no change. If the contact holds a date and the text cannot be read (0), that counts
            // as a change; 0 against 0 does not.
            const TDateTime before = StrToContactDate(FContact->GetFieldByID(field->idField()));
            const TDateTime after = StrToContactDate(text);
            // An unreadable text is written only over a date the contact held.
            changed = before.Value() != after.Value() || (after.Value() == 0 && before.Value() != 0);
            if (after.Value() == 0 && before.Value() == 0) changed = false;
        } else {
            // The comparison is with the contact and not with the cell, which already holds the
            // new text at this point.
            changed = FContact->GetFieldByIDHTML(field->idField()) != text;
        }
        if (changed) {
            FModified = true;
            SyncFromGrid(field, text);
        }
    }
    if (auto* button = qobject_cast<QToolButton*>(object); button && button->objectName() == QLatin1String("GridDialBtn"))
        button->setVisible(!text.trimmed().isEmpty());
    FDontChangeBack = false;
    UpdateGridFieldButtons();
    PersonalSG->viewport()->update();
}

void TContEditDialog::ToggleGridRow() {
    if (ReadOnlyCB->isChecked() || NetworkLocked()) return;
    const int row = PersonalSG->currentRow();
    TContactField* field = GridField(row);
    if (!field) return;
    if (field->GetFieldType() == ftYesNo) {
        // An empty value counts as not being the first one. With the values A and B, repeated
        // toggling of an empty row gives A, then B, then A.
        const QString first = field->Values().value(0), second = field->Values().value(1);
        const QString text = PersonalSG->Cell(1, row) == first ? second : first;
        PersonalSG->SetCell(1, row, text);
        PersonalSGSetEditText(*PersonalSG, 1, row, text);
    } else if (field->GetFieldType() == ftCheckBox) {
        // Clicking the box in code sends clicked, so GridChoiceChange stores the new state just as
        // it does for a mouse click.
        if (auto* box = qobject_cast<QCheckBox*>(PersonalSG->Object(row))) box->click();
    } else {
        return;
    }
    FModified = true;
}

// ---- keys and mouse of the grid -------------------------------------------------------------------

bool TContEditDialog::PersonalSGKeyDown(QKeyEvent* Event) {
    // The key handling shared by such grids comes first; what follows are the keys special to this
    // dialog. True keeps the key from the grid.
    if (GridEditorKeyDown(*PersonalSG, Event, GridField(PersonalSG->currentRow()), [this] { ToggleGridRow(); }))
        return true;
    const int row = PersonalSG->currentRow();
    const int count = PersonalSG->rowCount();
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Event->key()) {
    case Qt::Key_Tab:
        // From the groups row Tab first visits the button for the groups, if it can be used, and
        // otherwise goes on to the notes.
        if (mods == Qt::NoModifier && row == count - 2) {
            if (MembershAllBtn->isVisible() && MembershAllBtn->isEnabled()) MembershAllBtn->setFocus(Qt::TabFocusReason);
            else PersonalSG->setCurrentCell(count - 1, 1);
            return true;
        }
        return false;
    case Qt::Key_Backtab:
        // Shift+Tab in the first row leaves the grid backwards to the read-only box.
        if (row == 0) {
            ReadOnlyCB->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes down through the field rows and from the last of them to the groups row,
        // where it is left to the grid. The cell editor is closed before the row changes.
        if (row >= 0 && row < count - 2) {
            PersonalSG->CloseEditor();
            PersonalSG->setCurrentCell(row + 1, 1);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// While a date is being typed, the expected format is shown below the cell after each key.
void TContEditDialog::PersonalSGKeyUp(QKeyEvent* /*Event*/) {
    const int row = PersonalSG->currentRow();
    if (PersonalSG->currentColumn() != 1 || !dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(row))) return;
    const QRect R = PersonalSG->visualRect(PersonalSG->model()->index(row, 1));
    ShowItemHint(PersonalSG->viewport()->mapToGlobal(QPoint(R.left() + 8, R.bottom() + 1)), DateFormatNormal.Get());
}

// Finds the link under a point of the value column. The insets of 12 at the left and 3 at the top
// of tall rows must match those in PersonalSGDrawCell, or the pointer would hit beside the drawn
// text.
QString TContEditDialog::GridLinkAt(int Col, int Row, int X, int Y) {
    if (Col != 1 || Row < 0 || Row >= PersonalSG->rowCount()) return QString();
    QRect R = PersonalSG->visualRect(PersonalSG->model()->index(Row, 1));
    R.setLeft(R.left() + 12);
    int flags = DT_SINGLELINE | DT_VCENTER;
    if (PersonalSG->rowHeight(Row) != PersonalSG->DefaultRowHeight()) {
        R.setTop(R.top() + 3);
        flags = DT_SINGLELINE;
    }
    const QString text = PersonalSG->Cell(1, Row);
    QString result;
    const int width = QFontMetrics(PersonalSG->font()).horizontalAdvance(text);
    // If the whole cell is one address, it counts only up to the width of its text; the empty rest
    // of the cell is no link.
    if (X >= R.left() && X < R.left() + width) result = NormalizeURL(text, false);
    if (result.isEmpty())
        if (TContactField* field = GridField(Row); field && RichRowKind(field->GetFieldType())) {
            // The markup search needs a painter to measure text with the grid's font. Nothing is
            // drawn, so an image of one pixel is enough.
            QImage image(1, 1, QImage::Format_ARGB32);
            QPainter painter(&image);
            painter.setFont(PersonalSG->font());
            result = TagTextURLAt(painter, text, R, flags, X, Y);
        }
    return result;
}

// Hints go by priority: that of the link under the pointer, otherwise the date format on a date
// row, otherwise none. Needs the mouse tracking set in SetUpGrid, as moves without a pressed
// button would not arrive.
void TContEditDialog::PersonalSGMouseMove(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    const QString link = index.isValid() ? GridLinkAt(index.column(), index.row(), Pos.x(), Pos.y()) : QString();
    PersonalSG->viewport()->setCursor(!link.isEmpty() && index.column() >= 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString hint = Settings::Options::DisableTooltips ? QString() : GridLinkHint(*FDB, link);
    if (!hint.isEmpty()) {
        ShowItemHint(PersonalSG->viewport()->mapToGlobal(
                         QPoint(Pos.x() + 8, Pos.y() + PersonalSG->font().pointSize() + 8)),
                     hint);
    } else if (index.isValid() && dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(index.row()))) {
        const QRect R = PersonalSG->visualRect(PersonalSG->model()->index(index.row(), 1));
        ShowItemHint(PersonalSG->viewport()->mapToGlobal(QPoint(R.left() + 8, R.bottom() + 1)), DateFormatNormal.Get());
    } else {
        HideItemHint();
    }
}

// One click may do several things in turn: open a link, move the selection from the name to the
// value, and toggle the row.
void TContEditDialog::PersonalSGMouseUp(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    if (!index.isValid()) return;
    const QString link = GridLinkAt(index.column(), index.row(), Pos.x(), Pos.y());
    if (!link.isEmpty()) {
        try {
            OpenLink(link, QString(), true);
        } catch (const EDeadLinkDecision& decision) {
            if (decision.Remove()) {
                // The link is removed from a copy of the markup. Only if something was replaced
                // does the copy go the way of typed text, so that the contact and the other page
                // follow and a locked contact stays as it is.
                QString markup = PersonalSG->Cell(1, index.row());
                if (ReplaceLinkText(markup, link)) PersonalSGSetEditText(*PersonalSG, 1, index.row(), markup);
            }
        } catch (const std::exception&) {
            // A link that does not open is no error of the editor.
        }
    }
    // A click on a field's name means its value: the current cell is kept in column 1.
    if (index.column() == 0) PersonalSG->setCurrentCell(index.row(), 1);
    // Reached for a click in the cell beside the check box, since the box itself receives the
    // clicks made on it.
    if (TContactField* field = GridField(PersonalSG->currentRow());
        field && (field->GetFieldType() == ftYesNo || field->GetFieldType() == ftCheckBox) && index.column() == 1 &&
        index.row() == PersonalSG->currentRow())
        ToggleGridRow();
}

void TContEditDialog::PersonalSGDblClick(const QPoint& Pos) {
    const QModelIndex index = PersonalSG->indexAt(Pos);
    if (!index.isValid()) return;
    // A double click on a value opens it if the whole cell is an address for a link; one on a name
    // copies the value as plain text.
    if (index.column() == 1) {
        const QString target = NormalizeURL(PersonalSG->Cell(1, PersonalSG->currentRow()), false);
        if (!target.isEmpty()) {
            try {
                OpenLink(target);
            } catch (const std::exception&) {
            }
        }
    } else {
        SetClipboardText(TagTextToPlain(PersonalSG->Cell(1, index.row())), true);
    }
}

// ---- drawing ------------------------------------------------------------------------------------

bool TContEditDialog::PersonalSGDrawCell(QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row) {
    // Draws a cell completely, background included. True in every path tells the grid that nothing
    // is left to draw.
    const int count = PersonalSG->rowCount();
    const QRect rect = Option.rect;
    const QPalette pal = PersonalSG->palette();
    Painter.fillRect(Col == 0 ? rect.adjusted(0, 0, 0, 1) : rect, pal.color(QPalette::Base));
    const bool current = Row == PersonalSG->currentRow();
    Painter.setPen(Col == 0 && current ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    Painter.drawRect(rect.adjusted(0, 0, -1, -1));
    if (Row == count - 1) {
        // A line separates the notes from the rows above. The value cell ends here, because the
        // notes editor lies over it.
        Painter.setPen(IsDarkTheme() ? pal.color(QPalette::Mid) : pal.color(QPalette::Button));
        Painter.drawLine(rect.topLeft(), rect.topRight());
        if (Col == 1) return true;
    }
    // Names are pale except in the current row, values have the normal text colour unless they are
    // a mail address or a link.
    QColor color = Col == 1 || current ? pal.color(QPalette::Text) : pal.color(QPalette::PlaceholderText);
    QString text = PersonalSG->Cell(Col, Row);
    if (Col == 1 && (IsPlainEmail(TagTextToPlain(text)) || IsURL(TagTextToPlain(text), true)))
        color = IsDarkTheme() ? pal.color(QPalette::Link) : QColor(Qt::blue);
    Painter.setPen(color);
    Painter.setFont(PersonalSG->font());
    // GridLinkAt repeats these insets to find links; change them in both places.
    QRect textRect = rect.adjusted(Col == 0 ? 18 : 12, 0, 0, 0);
    int flags = DT_SINGLELINE | DT_VCENTER;
    // In a row higher than normal the text stays at the height of the first line and is not
    // centred in the whole row. At a row height of 26 it takes 23 pixels from 3 below the top.
    if (PersonalSG->rowHeight(Row) != PersonalSG->DefaultRowHeight()) {
        textRect.setTop(textRect.top() + 3);
        textRect.setHeight(PersonalSG->DefaultRowHeight() - 3);
    }
    // Ends the group names 8 pixels before their button. The button's x is in the panel's
    // coordinates, so the grid's own offset is taken off.
    if (Col == 1 && Row == count - 2) textRect.setRight(MembershAllBtn->x() - 8 - PersonalSG->x());
    // Address rows show their nested grid instead.
    if (Col == 1 && dynamic_cast<TContGrid*>(PersonalSG->Object(Row))) return true;
    TContactField* field = GridField(Row);
    // Besides the markup kinds this covers rows without a definition, such as the groups row. The
    // remaining kinds hold plain text and are drawn as they are, so their characters are not read
    // as tags.
    if (Col == 1 && (!field || RichRowKind(field->GetFieldType()) || Row == count - 1))
        DrawHighlightedTagText(Painter, text, textRect, flags, QString());
    else
        Painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return true;
}

// Gives the text to draw for an address line: its value or, if that is empty, a grey hint made
// from the names of the part and of the address. The hint exists only in the drawing; the cell
// stays empty, so it cannot be saved as a value.
QString TContEditDialog::AddressLineText(TContGrid& Sender, int Line, QColor* Color) {
    QString text = Sender.Cell(0, Line);
    if (Color) *Color = Sender.palette().color(QPalette::Text);
    if (!text.isEmpty() || !FContacts) return text;
    const TContactField* part = FContacts->Fields().FindField(Sender.FieldID(Line));
    if (!part) return text;
    const TContactField* head = FContacts->Fields().FindField(part->GetidParent());
    if (Color) *Color = QColor(0xBE, 0xBE, 0xBE);
    return AddressLineHint(part->GetName(), head ? head->GetAddressName() : QString());
}

bool TContEditDialog::AddressGridDrawCell(TContGrid& Sender, QPainter& Painter, const QStyleOptionViewItem& Option,
                                          int Line) {
    Painter.fillRect(Option.rect, Sender.palette().color(QPalette::Base));
    QColor color;
    const QString text = AddressLineText(Sender, Line, &color);
    Painter.setPen(color);
    Painter.setFont(Sender.font());
    Painter.drawText(Option.rect.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return true;
}

// ---- the nested address grids ----------------------------------------------------------------------

void TContEditDialog::AddressGridSelectCell(TContGrid& Sender, int Line) {
    // The field buttons and the map button are one line high and cover only the first line, so
    // just that line's editor is shortened. The limit is first lifted for the other lines.
    Sender.EditorWidthLimit = -1;
    if (Line == 0) {
        Sender.EditorWidthLimit = FieldsBtnPan->x() - Sender.x();
        if (Sender.MapBtn) Sender.EditorWidthLimit -= Sender.MapBtn->width();
    }
    // A locked contact still gets the line editor, but read-only, which allows text to be selected
    // and copied.
    Sender.EditorReadOnly = ReadOnlyCB->isChecked();
    SetGridEditing(&Sender, true, false);
    if (auto* edit = qobject_cast<QLineEdit*>(Sender.InplaceEditor())) edit->setReadOnly(ReadOnlyCB->isChecked());
}

bool TContEditDialog::AddressGridKeyDown(TContGrid& Sender, QKeyEvent* Event) {
    // The leading :: is needed: inside the class the plain name finds this method, which hides the
    // free function with the same name.
    return ::AddressGridKeyDown(*PersonalSG, Sender, Event);
}

// Makes the grid follow when an editor gets the focus directly, for example by a mouse click.
void TContEditDialog::GridEditorEnter(QWidget* Sender) {
    const int row = GridRowOfObject(Sender);
    if (row < 0) return;
    if (row != PersonalSG->currentRow()) {
        // With signals on, PersonalSGSelectCell would run and send an address back to its first or
        // last line or select the whole text, against the place just clicked. The two updates
        // below make up for what it would have refreshed.
        const QSignalBlocker block(PersonalSG);
        PersonalSG->setCurrentCell(row, 1);
    }
    UpdateGridFieldButtons();
    PersonalSG->viewport()->update();
}

bool TContEditDialog::GridEditorWheel(QWidget* Sender, bool Down) {
    if (auto* sub = dynamic_cast<TContGrid*>(Sender)) {
        if (Down && sub->currentRow() < sub->rowCount() - 1) return false;
        if (!Down && sub->currentRow() > 0) return false;
    }
    const int row = PersonalSG->currentRow();
    const int next = Down ? row + 1 : row - 1;
    // At either end of the grid the event is used up without effect.
    if (!PersonalSG->isVisible() || next < 0 || next >= PersonalSG->rowCount()) return true;
    if (!dynamic_cast<TTagEditFrame*>(PersonalSG->Object(next))) PersonalSG->setFocus();
    PersonalSG->setCurrentCell(next, 1);
    return true;
}

// Wheeling up leaves the notes only when they are already scrolled to the top; before that the
// event scrolls their text.
bool TContEditDialog::NotesWheelUp() {
    if (NotesMem->RichViewEdit()->verticalScrollBar()->value() != 0) return false;
    return GridEditorWheel(NotesMem, false);
}

// ---- changes made in the editor objects -----------------------------------------------------------

void TContEditDialog::GridDateChange(TDateFieldFrame& Sender) {
    // A day picked in the frame is written as text to the cell and from there to the other copies,
    // so typed and picked dates take the same form. The row then becomes current.
    FModified = true;
    const int row = GridRowOfObject(&Sender);
    if (row < 0) return;
    PersonalSG->SetCell(1, row, ContactDateToStr(Sender.CalendarDate()));
    SyncFromGrid(GridField(row), PersonalSG->Cell(1, row));
    PersonalSG->setCurrentCell(row, 1);
}

// Carries a reminder changed in the grid over to the editor of the same field in frame 4 on the
// other page.
void TContEditDialog::GridReminderChange(TDateFieldFrame& Sender) {
    if (FDontChangeBack || FFieldFrames.size() < 5) return;
    TFFField* entry = FFieldFrames[4]->FindFieldWithID(Sender.idField());
    // isVisibleTo asks whether the control would show if its frame did, so the test also works
    // while that page is hidden.
    if (!entry || !entry->EditControl || !entry->EditControl->isVisibleTo(FFieldFrames[4])) return;
    auto* own = FindChildOfKind<TDateFieldFrame>(entry->EditControl);
    if (!own || own == &Sender) return;
    // AssignReminder changes the other frame; with the flag set, a change reported back in turn is
    // ignored by the test at the top of this method.
    FDontChangeBack = true;
    own->AssignReminder(Sender);
    own->CheckCB();
    FDontChangeBack = false;
    FModified = true;
}

// Stores a choice from a combo box or check box in the cell and in both contact objects, then sets
// the twin control in frame 4 to the same state.
void TContEditDialog::GridChoiceChange(QWidget* Sender) {
    if (FDontChangeBack) return;
    const int row = GridRowOfObject(Sender);
    TContactField* field = GridField(row);
    if (!field) return;
    const QString value = EditorValue(Sender, *field);
    PersonalSG->SetCell(1, row, value);
    FContact->SetFieldByID(field->idField(), value);
    // Read back from the contact in its markup form, so that both contacts hold the same text.
    FTempContact->SetFieldByIDHTML(field->idField(), FContact->GetFieldByIDHTML(field->idField()));
    FModified = true;
    if (FFieldFrames.size() < 5) return;
    TFFField* entry = FFieldFrames[4]->FindFieldWithID(field->idField());
    if (!entry || !entry->EditControl) return;
    FDontChangeBack = true;
    if (auto* combo = qobject_cast<QComboBox*>(entry->EditControl.data()); combo && qobject_cast<QComboBox*>(Sender))
        combo->setCurrentIndex(static_cast<QComboBox*>(Sender)->currentIndex());
    else if (auto* box = qobject_cast<QCheckBox*>(entry->EditControl.data()); box && qobject_cast<QCheckBox*>(Sender))
        box->setChecked(static_cast<QCheckBox*>(Sender)->isChecked());
    FDontChangeBack = false;
}

// Serves the check-list buttons of both pages. A button on Panel3 belongs to a grid row; any other
// has its text in a label beside it, under the same parent.
void TContEditDialog::CheckListBtnClick(QToolButton* Button) {
    if (!Button || !FContacts) return;
    const int id = Button->property(FieldIDProperty).toInt();
    TContactField* field = FContacts->Fields().FindField(id);
    if (!field) return;
    const int row = Button->parentWidget() == Panel3 ? GridRowOfObject(Button) : -1;
    QLabel* label = nullptr;
    QString text;
    if (row >= 0) {
        PersonalSG->setCurrentCell(row, 1);
        PersonalSG->setFocus();
        text = PersonalSG->Cell(1, row);
    } else {
        label = Button->parentWidget() ? Button->parentWidget()->findChild<QLabel*>(QStringLiteral("CheckListLabel"))
                                       : nullptr;
        if (!label) return;
        text = label->text();
    }
    // The text goes in as the present choice and comes out as the new one; the possible values are
    // passed joined by commas, as "A,B,C". If the dialog is cancelled nothing is written and the
    // contact does not count as modified.
    if (!CheckListChoice(field->GetName(), field->Values().join(u','), text)) return;
    if (row >= 0) {
        PersonalSG->SetCell(1, row, text);
        SyncFromGrid(field, text);
    } else {
        label->setText(text);
        SyncFromFrame(id, text);
    }
    FModified = true;
}

bool TContEditDialog::CheckListChoice(const QString& Caption, const QString& Items, QString& Text) {
    // A check-list service, if one is set, takes the place of the dialog.
    if (TContEditServices& s = ContEditServices(); s.CheckList) return s.CheckList(this, Caption, Items, Text);
    return ShowCheckListDialog(this, Caption, Items, Text);
}

void TContEditDialog::GridDialBtnClick(QToolButton* Button) {
    const int row = GridRowOfObject(Button);
    if (row < 0) return;
    DialNumber(FTempContact ? FTempContact->Subject() : QString(), PersonalSG->Cell(1, row));
}

// The address comes from the grid's lines; if they are blank, the line edits in frame 3 of the
// other page are used.
void TContEditDialog::MapBtnClick(QToolButton* Button) {
    if (!Button) return;
    const int id = Button->property(FieldIDProperty).toInt();
    QString address = GetSubGridValues(PersonalSG, id);
    if (address.trimmed().isEmpty() && FFieldFrames.size() > 3) {
        // The main page's block when the grid has none.
        TFieldFrame* frame = FFieldFrames[3];
        QStringList lines;
        for (int i = 0; i < frame->FieldsCount(); ++i) {
            const TFFField* entry = frame->GetFields(i);
            // Takes the head itself and each entry that names it as parent, in the order of the
            // frame.
            if (entry->ID != id && entry->ParentID != id) continue;
            if (auto* edit = qobject_cast<QLineEdit*>(entry->EditControl.data()); edit && !edit->text().trimmed().isEmpty())
                lines << edit->text();
        }
        address = lines.join(u',');
    }
    if (address.trimmed().isEmpty()) return;
    try {
        OpenLink(MapSearchURL(address));
    } catch (const std::exception&) {
    }
}

// ---- moving and deleting field rows ---------------------------------------------------------------

void TContEditDialog::MoveUpBtnClick(QToolButton* Sender) {
    // Both buttons end here and the sender decides the direction. The row is exchanged with its
    // neighbour and stays selected in its new place.
    const int row = PersonalSG->currentRow();
    const int other = Sender == MoveUpBtn ? row - 1 : row + 1;
    // Both rows must be field rows. With six rows these are 0 to 3, so moving row 3 down would
    // need row 4, the groups row, and is refused.
    if (row < 0 || other < 0 || other > PersonalSG->rowCount() - 3 || row > PersonalSG->rowCount() - 3) return;
    PersonalSG->CloseEditor();
    {
        // The same field stays current, just in another row, so the selection handler must not run
        // and reopen editors.
        const QSignalBlocker block(PersonalSG);
        PersonalSG->ExchangeRows(row, other);
        PersonalSG->setCurrentCell(other, 1);
    }
    // The field list itself is not reordered here; the flag records that the order shown now
    // differs.
    FFieldsChanged = true;
    UpdateGridFieldButtons();
    PersonalSG->viewport()->update();
}

// Deletes a field definition, not merely its value in this contact, and therefore asks first if
// data could be lost.
void TContEditDialog::DelFieldBtnClick() {
    const int row = PersonalSG->currentRow();
    TContactField* field = GridField(row);
    if (!field || row > PersonalSG->rowCount() - 3 || Undeletable(field->idField())) return;
    const qint32 id = field->idField();
    // For a database on a server the question is asked in any case. Otherwise all contacts are
    // loaded and it is asked only if one of them holds a value, so an unused field goes without a
    // question.
    if (!ExtractDBServer(FDB->DatabaseName()).isEmpty()) {
        if (Message(GetLangStr(614), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    } else {
        TContactList all(*FDB, false, false, false);
        all.LoadAll();
        bool held = false;
        const bool address = field->GetFieldType() == ftAddress;
        for (qsizetype c = 0; c < all.Count() && !held; ++c) {
            TContact* contact = all.Get(c);
            if (!address) {
                held = !contact->GetFieldByID(id).isEmpty();
                continue;
            }
            // An address counts as used when any of its parts holds a value, not just the head.
            // The search stops at the first one found.
            for (qsizetype i = 0; i < all.Fields().Count() && !held; ++i)
                if (const TContactField* part = all.Fields().Get(i);
                    part->GetFieldType() == ftAddress && part->GetidParent() == id)
                    held = !contact->GetFieldByID(part->idField()).isEmpty();
        }
        if (held && Message(GetLangStr(615), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    PersonalSG->CloseEditor();
    {
        // Signals are off until the row, the definition and the other page agree again; the
        // selection is made up for at the end.
        const QSignalBlocker block(PersonalSG);
        FreeGridObject(row);
        PersonalSG->DeleteRow(row);
        // The next row moves up into the deleted place and becomes current. After deleting row 3
        // of six, five rows are left and min(3, 3) selects the groups row, never the notes.
        PersonalSG->setCurrentCell(std::min(row, PersonalSG->rowCount() - 2), 1);
    }
    FContacts->Fields().DeleteField(id, false, false);
    FFieldsChanged = true;
    FitGridColumns();
    UpdateGridFieldButtons();
    // Must follow DeleteField, as it finds the entries to remove by their missing definition.
    RemoveStaleFrameEntries();
    // Called directly because the signals were blocked. The previous row -1 makes an address start
    // at its first line.
    PersonalSGSelectCell(PersonalSG->currentRow(), -1);
}

void TContEditDialog::RemoveStaleFrameEntries() {
    TContactFieldList& fields = FContacts->Fields();
    for (TFieldFrame* frame : FFieldFrames) {
        // Runs backwards, so that deleting an entry does not shift the ones still to be looked at.
        for (int i = frame->FieldsCount() - 1; i >= 0; --i) {
            const int id = frame->GetFields(i)->ID;
            // Pseudo entries may have no enabled definition and yet belong on the page, so they
            // are not judged by it.
            if (id == 90 || id == 99 || IsPseudo(id)) continue;
            const TContactField* field = fields.FindField(id);
            if (!field || field->Enabled() != 1) frame->DeleteField(i);
        }
        frame->UpdateView();
    }
}

// ---- the page switch ------------------------------------------------------------------------------

void TContEditDialog::AllFieldsTSShow() {
    // Pending input in a names field is written before the page is filled with the shared
    // controls.
    FlushNamesField();
    // The parent of the tag toolbar tells which page holds the shared controls. If they are here
    // already, nothing has to move.
    if (TagToolBarFrame1->parentWidget() == AllFieldsTS) return;
    setUpdatesEnabled(false);
    // Stays set while this page is shown; PersonalTSShow clears it again.
    FDontResizeAgain = true;
    auto* all = static_cast<QVBoxLayout*>(AllFieldsTS->layout());
    all->insertWidget(0, TagToolBarFrame1);
    // The notes editor becomes a child of Panel3 but stays hidden until PlaceGridEditors finds its
    // row on the screen.
    NotesMem->setParent(Panel3);
    NotesMem->hide();
    all->addWidget(AttachmFilesFrame1);
    // Attached only now that the parent is right; PlaceGridEditors ignores a text editor with
    // another parent.
    if (PersonalSG->rowCount() > 0) PersonalSG->SetObject(PersonalSG->rowCount() - 1, NotesMem);
    PersonalSG->setFocus();
    // Passing the same row twice sets up the current row anew without releasing the text editors.
    if (PersonalSG->currentRow() >= 0) PersonalSGSelectCell(PersonalSG->currentRow(), PersonalSG->currentRow());
    setUpdatesEnabled(true);
    update();
}

void TContEditDialog::PersonalTSShow() {
    // The counterpart of AllFieldsTSShow. The grid's last row may keep its pointer to the notes
    // editor, since the placing code leaves it alone once its parent is no longer Panel3.
    FlushNamesField();
    if (TagToolBarFrame1->parentWidget() == PersonalTS) return;
    // Painting is held back only once the dialog has been shown, and is turned on again below
    // under the same condition.
    if (FShowed) setUpdatesEnabled(false);
    FDontResizeAgain = true;
    auto* personal = static_cast<QVBoxLayout*>(PersonalTS->layout());
    personal->insertWidget(0, TagToolBarFrame1);
    NotesPan->layout()->addWidget(NotesMem);
    NotesMem->show();
    personal->addWidget(AttachmFilesFrame1);
    // Cleared before the resize is called by hand, so that the page is laid out with the controls
    // it has just received.
    FDontResizeAgain = false;
    ScrollBox1Resize();
    if (FShowed) {
        setUpdatesEnabled(true);
        update();
    }
}

// ---- wiring --------------------------------------------------------------------------------------

void TContEditDialog::SetUpGrid() {
    PersonalSG->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the viewport's width, and so the columns, the same
    // when rows are added or removed.
    PersonalSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab is handled by the key handlers of this dialog, which also lead out of the grid.
    PersonalSG->setTabKeyNavigation(false);
    PersonalSG->verticalHeader()->setDefaultSectionSize(ScaleByDPI(26));
    PersonalSG->EditorLeft = 10;
    // This one hook keeps the editor objects over their cells; without it they would stay where
    // they were when the grid scrolls.
    PersonalSG->FOnAfterPaint = [this](TContGrid& Sender) { PlaceGridEditors(Sender); };
    PersonalSG->FOnDrawCell = [this](QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row) {
        return PersonalSGDrawCell(Painter, Option, Col, Row);
    };
    PersonalSG->FOnSetEditText = [this](TContGrid& Sender, int Col, int Row, const QString& Text) {
        PersonalSGSetEditText(Sender, Col, Row, Text);
    };
    PersonalSG->FOnCreateEditor = [this](QWidget* Parent, int, int Row) -> QWidget* {
        // Only rows with a date frame get the masked editor. For the others null leaves the choice
        // of editor to the grid.
        if (!dynamic_cast<TDateFieldFrame*>(PersonalSG->Object(Row))) return nullptr;
        auto* edit = new TMaskedDateEdit(Parent);
        edit->SetEditMask(DateEditMask.Get());
        return edit;
    };
    connect(PersonalSG, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int Previous, int) { PersonalSGSelectCell(Row, Previous); });
    connect(PersonalSG, &QTableWidget::cellClicked, this, [this] {
        UpdateGridFieldButtons();
        PersonalSG->viewport()->update();
    });
    PersonalSG->installEventFilter(this);
    PersonalSG->viewport()->installEventFilter(this);
    Panel3->installEventFilter(this);
    // Needed for the link cursor and the hints, which follow the pointer without a pressed button.
    PersonalSG->viewport()->setMouseTracking(true);
    SetUpGridRowButtons(
        *MoveUpBtn, *MoveDownBtn, *DelFieldBtn, [this](QToolButton* Button) { MoveUpBtnClick(Button); },
        [this] { DelFieldBtnClick(); });
}

// Distributes the events of the grid, its viewport, the nested grids and the text editors. True
// stops an event, false lets the widget handle it too. The order of the tests matters, as the
// later ones are more general and would also match objects handled earlier.
bool TContEditDialog::GridEventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == PersonalSG) {
        if (type == QEvent::KeyPress) return PersonalSGKeyDown(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::KeyRelease) PersonalSGKeyUp(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::Resize) FitGridColumns();
        return false;
    }
    // The notes row reaches to the grid's bottom.
    if (Watched == Panel3 && type == QEvent::Resize) PersonalSG->viewport()->update();
    if (Watched == PersonalSG->viewport()) {
        if (type == QEvent::MouseMove) PersonalSGMouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (type == QEvent::MouseButtonRelease)
            PersonalSGMouseUp(static_cast<QMouseEvent*>(Event)->position().toPoint());
        else if (type == QEvent::MouseButtonDblClick) {
            PersonalSGDblClick(static_cast<QMouseEvent*>(Event)->position().toPoint());
            // Used up, so that the grid does not also take the double click as a request to edit
            // the cell.
            return true;
        } else if (type == QEvent::Leave)
            HideItemHint();
        return false;
    }
    // PersonalSG is of this class as well but has been dealt with above, so this is a nested
    // address grid.
    if (auto* sub = dynamic_cast<TContGrid*>(Watched)) {
        if (type == QEvent::KeyPress) return AddressGridKeyDown(*sub, static_cast<QKeyEvent*>(Event));
        if (type == QEvent::FocusIn) GridEditorEnter(sub);
        return false;
    }
    // The viewport of a nested grid. That of PersonalSG also has such a parent and must have been
    // handled before.
    if (Watched && dynamic_cast<TContGrid*>(Watched->parent()) && type == QEvent::Wheel) {
        auto* sub = static_cast<TContGrid*>(Watched->parent());
        // A negative angle means the wheel was turned towards the user, that is down.
        return GridEditorWheel(sub, static_cast<QWheelEvent*>(Event)->angleDelta().y() < 0);
    }
    // The rich-text editors of grid rows and the notes editor on this page.
    for (QObject* o = Watched; o; o = o->parent()) {
        // The event arrives at the inner text edit, so the search climbs to the frame around it.
        auto* rich = dynamic_cast<TTagEditFrame*>(o);
        if (!rich) continue;
        // The notes editor keeps its filter on the other page, where its keys and wheel must work
        // normally.
        if (rich->parentWidget() != Panel3) return false;
        if (type == QEvent::KeyPress) return GridTextEditorKeyDown(rich, static_cast<QKeyEvent*>(Event));
        if (type == QEvent::FocusIn) GridEditorEnter(rich);
        if (type == QEvent::Wheel) {
            const bool down = static_cast<QWheelEvent*>(Event)->angleDelta().y() < 0;
            // Wheeling down scrolls the notes, the last row, so there is no row to move on to.
            if (rich == NotesMem) return down ? false : NotesWheelUp();
            return GridEditorWheel(rich, down);
        }
        return false;
    }
    return false;
}
