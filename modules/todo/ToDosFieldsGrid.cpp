// The preview's custom fields grid: its row model, the view with the hooks
// the tasks window answers, and the delegate that paints through them and
// makes the in-place editors (a masked one for date cells).
#include "modules/todo/ToDosFieldsGrid.h"

#include "modules/contacts/MaskedDateEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

// ---- The model ----------------------------------------------------------------------------

TToDoFieldsModel::TToDoFieldsModel(QObject* Parent) : QAbstractTableModel(Parent) {}

int TToDoFieldsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TToDoFieldsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : 2;
}

QVariant TToDoFieldsModel::data(const QModelIndex& Index, int Role) const {
    if (!Valid(Index.column(), Index.row())) return QVariant();
    if (Role == Qt::DisplayRole || Role == Qt::EditRole) return FRows[size_t(Index.row())].Cells[Index.column()];
    return QVariant();
}

bool TToDoFieldsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !Valid(Index.column(), Index.row())) return false;
    SetCell(Index.column(), Index.row(), Value.toString());
    return true;
}

Qt::ItemFlags TToDoFieldsModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    // Whether a cell is edited is the grid's editing switch.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TToDoFieldsModel::Valid(int Column, int Row) const {
    return Column >= 0 && Column < 2 && Row >= 0 && Row < int(FRows.size());
}

void TToDoFieldsModel::Reset(int Count) {
    beginResetModel();
    FRows.clear();
    FRows.resize(size_t(std::max(Count, 0)));
    endResetModel();
}

QString TToDoFieldsModel::Cell(int Column, int Row) const {
    return Valid(Column, Row) ? FRows[size_t(Row)].Cells[Column] : QString();
}

void TToDoFieldsModel::SetCell(int Column, int Row, const QString& Text) {
    if (!Valid(Column, Row) || FRows[size_t(Row)].Cells[Column] == Text) return;
    FRows[size_t(Row)].Cells[Column] = Text;
    const QModelIndex at = index(Row, Column);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

TBaseField* TToDoFieldsModel::Field(int Row) const {
    return Valid(0, Row) ? FRows[size_t(Row)].Field : nullptr;
}

void TToDoFieldsModel::SetField(int Row, TBaseField* Field) {
    if (Valid(0, Row)) FRows[size_t(Row)].Field = Field;
}

QWidget* TToDoFieldsModel::Control(int Row) const {
    return Valid(0, Row) ? FRows[size_t(Row)].Control.data() : nullptr;
}

void TToDoFieldsModel::SetControl(int Row, QWidget* Control) {
    if (Valid(0, Row)) FRows[size_t(Row)].Control = Control;
}

int TToDoFieldsModel::RowOfControl(const QObject* Control) const {
    if (!Control) return -1;
    for (size_t r = 0; r < FRows.size(); ++r)
        if (FRows[r].Control.data() == Control) return int(r);
    return -1;
}

// ---- The view -----------------------------------------------------------------------------

TToDoFieldsGrid::TToDoFieldsGrid(QWidget* Parent) : QTableView(Parent), FModel(new TToDoFieldsModel(this)) {
    setModel(FModel);
    setItemDelegate(new TToDoFieldsDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Leaving the grid: the focus went somewhere that is neither the grid
    // nor one of the controls over its cells.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        const auto inside = [this](QWidget* W) { return W && (W == this || isAncestorOf(W)); };
        if (inside(Old) && !inside(Now) && OnExit) OnExit();
    });
}

int TToDoFieldsGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int TToDoFieldsGrid::CurrentColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TToDoFieldsGrid::SetCurrentCell(int Column, int Row) {
    const QModelIndex at = FModel->index(Row, Column);
    if (at.isValid()) selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
}

int TToDoFieldsGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TToDoFieldsGrid::SetDefaultRowHeight(int Height) {
    verticalHeader()->setDefaultSectionSize(std::max(Height, 1));
}

int TToDoFieldsGrid::RowHeight(int Row) const {
    return rowHeight(Row);
}

void TToDoFieldsGrid::SetRowHeight(int Row, int Height) {
    if (Row >= 0 && Row < RowCount() && rowHeight(Row) != Height) setRowHeight(Row, Height);
}

int TToDoFieldsGrid::TopRow() const {
    return RowCount() == 0 ? -1 : std::max(rowAt(0), 0);
}

int TToDoFieldsGrid::LastVisibleRow() const {
    if (RowCount() == 0) return -1;
    const int last = rowAt(viewport()->height() - 1);
    return last < 0 ? RowCount() - 1 : last;
}

QRect TToDoFieldsGrid::CellRect(int Column, int Row) const {
    const QModelIndex at = FModel->index(Row, Column);
    return at.isValid() ? visualRect(at) : QRect();
}

void TToDoFieldsGrid::SetEditing(bool On) {
    FEditingOn = On;
    setEditTriggers(On ? QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    if (!On) CloseInplaceEditor();
}

QWidget* TToDoFieldsGrid::InplaceEditor() const {
    return state() == QAbstractItemView::EditingState ? FEditor.data() : nullptr;
}

void TToDoFieldsGrid::CloseInplaceEditor() {
    if (QWidget* editor = InplaceEditor()) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TToDoFieldsGrid::ShowInplaceEditor() {
    if (FEditingOn && currentIndex().isValid() && !InplaceEditor()) edit(currentIndex());
}

void TToDoFieldsGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    const int previousRow = Previous.isValid() ? Previous.row() : -1;
    if (Current.isValid() && OnSelectCell) OnSelectCell(Current.column(), Current.row(), previousRow);
    QTableView::currentChanged(Current, Previous);
    if (Current.isValid() && OnCellSelected) OnCellSelected(Current.column(), Current.row(), previousRow);
}

void TToDoFieldsGrid::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) {
        Event->accept();
        return;
    }
    QTableView::keyPressEvent(Event);
}

void TToDoFieldsGrid::keyReleaseEvent(QKeyEvent* Event) {
    QTableView::keyReleaseEvent(Event);
    if (OnKeyUp) OnKeyUp(Event);
}

void TToDoFieldsGrid::mouseMoveEvent(QMouseEvent* Event) {
    QTableView::mouseMoveEvent(Event);
    if (OnMouseMove) OnMouseMove(Event->position().toPoint());
}

void TToDoFieldsGrid::mouseReleaseEvent(QMouseEvent* Event) {
    QTableView::mouseReleaseEvent(Event);
    if (OnMouseUp) OnMouseUp(Event->position().toPoint(), Event->button());
    if (Event->button() == Qt::LeftButton && OnClick) OnClick();
}

void TToDoFieldsGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
    QTableView::mouseDoubleClickEvent(Event);
    if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick(Event->position().toPoint());
}

void TToDoFieldsGrid::resizeEvent(QResizeEvent* Event) {
    QTableView::resizeEvent(Event);
    if (OnResize) OnResize();
}

void TToDoFieldsGrid::scrollContentsBy(int DX, int DY) {
    QTableView::scrollContentsBy(DX, DY);
    if (DY != 0 && OnTopLeftChanged) OnTopLeftChanged();
}

// ---- The delegate -------------------------------------------------------------------------

TToDoFieldsDelegate::TToDoFieldsDelegate(TToDoFieldsGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

void TToDoFieldsDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (FGrid->OnDrawCell) {
        Painter->save();
        FGrid->OnDrawCell(*Painter, Option.rect, Index.column(), Index.row());
        Painter->restore();
        return;
    }
    QStyledItemDelegate::paint(Painter, Option, Index);
}

QWidget* TToDoFieldsDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const {
    const QString mask = FGrid->OnGetEditMask ? FGrid->OnGetEditMask(Index.column(), Index.row()) : QString();
    QLineEdit* line;
    if (!mask.isEmpty()) {
        auto* date = new TMaskedDateEdit(Parent);
        date->SetEditMask(mask);
        line = date;
    } else {
        line = new QLineEdit(Parent);
    }
    line->setFrame(false);
    line->setReadOnly(FGrid->FEditorReadOnly);
    const QPersistentModelIndex at(Index);
    // The cell follows every keystroke, as the grid's own texts do.
    connect(line, &QLineEdit::textEdited, FGrid, [this, at](const QString& Text) {
        if (!at.isValid()) return;
        FGrid->Fields().SetCell(at.column(), at.row(), Text);
        if (FGrid->OnSetEditText) FGrid->OnSetEditText(at.column(), at.row(), Text);
    });
    FGrid->FEditor = line;
    return line;
}

void TToDoFieldsDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    if (auto* line = qobject_cast<QLineEdit*>(Editor)) {
        const QString text = FGrid->Fields().Cell(Index.column(), Index.row());
        if (line->text() != text) line->setText(text);
    }
}

void TToDoFieldsDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // The cell already holds what was typed.
}

void TToDoFieldsDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                               const QModelIndex&) const {
    const QRect& cell = Option.rect;
    const int left = std::clamp(FGrid->FEditorLeft, 0, std::max(cell.width() - 1, 0));
    const int top = std::clamp(FGrid->FEditorTop, 0, std::max(cell.height() - 1, 0));
    Editor->setGeometry(cell.adjusted(left, top, 0, 0));
}

void TToDoFieldsDelegate::destroyEditor(QWidget* Editor, const QModelIndex& Index) const {
    if (FGrid->FEditor == Editor) FGrid->FEditor = nullptr;
    QStyledItemDelegate::destroyEditor(Editor, Index);
}

bool TToDoFieldsDelegate::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && FGrid->OnKeyDown) {
        auto* key = static_cast<QKeyEvent*>(Event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_End:
            if (FGrid->OnKeyDown(key)) return true;
            break;
        default: break;
        }
    } else if (Event->type() == QEvent::KeyRelease && FGrid->OnKeyUp) {
        FGrid->OnKeyUp(static_cast<QKeyEvent*>(Event));
    }
    return QStyledItemDelegate::eventFilter(Watched, Event);
}
