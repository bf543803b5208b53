// The field grid class: its row model, paint hook and in-place editor.
#include "modules/contacts/ContEditGrid.h"

#include "modules/contacts/ContactDialling.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Passes painting and editor creation to the grid's hooks and falls back to Qt's own behaviour
// when a hook is unset or declines. The grid is its parent, so FGrid outlives it.
class TContGridDelegate : public QStyledItemDelegate {
public:
    explicit TContGridDelegate(TContGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (FGrid->FOnDrawCell) {
            // The hook gets a copy filled with the cell's text, font and colours; the option
            // passed in by the view lacks the item's data.
            QStyleOptionViewItem option = Option;
            initStyleOption(&option, Index);
            // Saving and restoring keeps a pen or clip set by the hook from reaching the next cell
            // or the default drawing.
            Painter->save();
            const bool drawn = FGrid->FOnDrawCell(*Painter, option, Index.column(), Index.row());
            Painter->restore();
            if (drawn) return;
        }
        QStyledItemDelegate::paint(Painter, Option, Index);
    }

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QWidget* editor = FGrid->FOnCreateEditor ? FGrid->FOnCreateEditor(Parent, Index.column(), Index.row())
                                                 : nullptr;
        if (!editor) editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setFrame(false);
            edit->setReadOnly(FGrid->EditorReadOnly);
            // The position is fixed when the editor is created, so close the editor before moving
            // rows, or typed text is reported for the old row.
            const int col = Index.column(), row = Index.row();
            TContGrid* grid = FGrid;
            // textEdited fires for typing and not for setText, so loading the cell's value into
            // the editor does not call the hook.
            QObject::connect(edit, &QLineEdit::textEdited, grid, [grid, col, row](const QString& Text) {
                if (grid->FOnSetEditText) grid->FOnSetEditText(*grid, col, row, Text);
            });
        }
        return editor;
    }

    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& /*Index*/) const override {
        QRect r = Option.rect;
        const int textHeight = Option.fontMetrics.height() + 4;
        const int left = r.left() + FGrid->EditorLeft;
        int width = r.width() - FGrid->EditorLeft;
        // The limit counts from the cell's left edge, so the indent is taken off. With a cell 200
        // wide, EditorLeft 10 and a limit of 150, the editor is min(190, 140) = 140 wide and ends
        // at 150.
        if (FGrid->EditorWidthLimit >= 0) width = std::min(width, FGrid->EditorWidthLimit - FGrid->EditorLeft);
        // Centred in the default row height, not the cell's: in a taller row the editor stays at
        // the first line. A text height of 20 in a default row of 24 starts 2 pixels down.
        const int top = r.top() + std::max(0, (FGrid->DefaultRowHeight() - textHeight) / 2);
        Editor->setGeometry(left, top, std::max(1, width), textHeight);
    }

private:
    TContGrid* FGrid;
};

} // namespace

TContGrid::TContGrid(int Columns, QWidget* Parent) : QTableWidget(0, Columns, Parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setItemDelegate(new TContGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
}

QString TContGrid::Cell(int Col, int Row) const {
    const QTableWidgetItem* cell = item(Row, Col);
    return cell ? cell->text() : QString();
}

void TContGrid::SetCell(int Col, int Row, const QString& Value) {
    if (Row < 0 || Row >= rowCount() || Col < 0 || Col >= columnCount()) return;
    if (QTableWidgetItem* cell = item(Row, Col)) {
        // Changing the existing item keeps its field id and editor object, and skipping equal text
        // avoids a needless change signal.
        if (cell->text() != Value) cell->setText(Value);
        return;
    }
    setItem(Row, Col, new QTableWidgetItem(Value));
}

int TContGrid::FieldID(int Row) const {
    const QTableWidgetItem* head = item(Row, 0);
    // A missing item and an item without the role both give 0, which callers treat as "no field".
    return head ? head->data(FieldIDRole).toInt() : 0;
}

void TContGrid::SetFieldID(int Row, int ID) {
    if (Row < 0 || Row >= rowCount()) return;
    if (!item(Row, 0)) setItem(Row, 0, new QTableWidgetItem);
    item(Row, 0)->setData(FieldIDRole, ID);
}

QWidget* TContGrid::Object(int Row) const {
    const QTableWidgetItem* cell = item(Row, columnCount() > 1 ? 1 : 0);
    // The value column is 1, or 0 in a one-column grid. The stored QPointer turns null once the
    // widget is deleted, so a dead object is not returned.
    return cell ? cell->data(GridObjectRole).value<QPointer<QWidget>>().data() : nullptr;
}

void TContGrid::SetObject(int Row, QWidget* Object) {
    const int col = columnCount() > 1 ? 1 : 0;
    if (Row < 0 || Row >= rowCount()) return;
    if (!item(Row, col)) setItem(Row, col, new QTableWidgetItem);
    // Stores a weak reference; the grid does not take ownership of the widget here.
    item(Row, col)->setData(GridObjectRole, QVariant::fromValue(QPointer<QWidget>(Object)));
}

void TContGrid::ExchangeRows(int A, int B) {
    if (A == B || A < 0 || B < 0 || A >= rowCount() || B >= rowCount()) return;
    for (int col = 0; col < columnCount(); ++col) {
        // Both items are taken out before either is set: setItem deletes the item it replaces and
        // refuses one that still belongs to a table.
        QTableWidgetItem* a = takeItem(A, col);
        QTableWidgetItem* b = takeItem(B, col);
        setItem(A, col, b);
        setItem(B, col, a);
    }
    const int ha = rowHeight(A), hb = rowHeight(B);
    setRowHeight(A, hb);
    setRowHeight(B, ha);
}

void TContGrid::CopyRow(int From, int To) {
    if (From == To || From < 0 || To < 0 || From >= rowCount() || To >= rowCount()) return;
    for (int col = 0; col < columnCount(); ++col) {
        const QTableWidgetItem* source = item(From, col);
        // clone copies the roles as well, so both rows then name the same field and the same
        // editor widget. A null source empties the target cell.
        setItem(To, col, source ? source->clone() : nullptr);
    }
    setRowHeight(To, rowHeight(From));
}

void TContGrid::DeleteRow(int Row) {
    // The row's items are deleted, but the editor widget they refer to is not.
    if (Row >= 0 && Row < rowCount()) removeRow(Row);
}

bool TContGrid::IsRowOnScreen(int Row) const {
    if (Row < 0 || Row >= rowCount()) return false;
    const QRect r = visualRect(model()->index(Row, columnCount() > 1 ? 1 : 0));
    if (!r.isValid()) return false;
    // A partly visible row counts as on screen; the rectangle is in viewport coordinates.
    return r.bottom() >= 0 && r.top() < viewport()->height();
}

QRect TContGrid::CellRectInParent(int Col, int Row) const {
    const QRect r = visualRect(model()->index(Row, Col));
    if (!parentWidget()) return r;
    return r.translated(viewport()->mapTo(parentWidget(), QPoint(0, 0)));
}

int TContGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

QWidget* TContGrid::InplaceEditor() const {
    if (state() != QAbstractItemView::EditingState) return nullptr;
    // The state check comes first because indexWidget also returns widgets placed on a cell
    // without any editing.
    return indexWidget(currentIndex());
}

void TContGrid::CloseEditor() {
    if (QWidget* editor = InplaceEditor()) {
        // Committing has to come first, as closing alone would drop the typed text. NoHint keeps
        // Qt from opening an editor on a neighbouring cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TContGrid::ReopenEditor() {
    CloseEditor();
    // The editor is created anew, so changed EditorReadOnly or EditorLeft values take effect.
    // Nothing opens when editing is switched off or no cell is current.
    if (editTriggers() != QAbstractItemView::NoEditTriggers && currentIndex().isValid()) edit(currentIndex());
}

void TContGrid::paintEvent(QPaintEvent* Event) {
    {
        // The block ends this painter before the base class opens its own on the same viewport;
        // two active painters on one widget are not allowed.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    }
    QTableWidget::paintEvent(Event);
    if (FOnAfterPaint) FOnAfterPaint(*this);
}
