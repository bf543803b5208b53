/*
 * Lets the owner of an editable combo box size and paint its rows, and keeps the field usable
 * while the list is open. The delegate asks the box's callbacks for height and drawing; showPopup
 * and hidePopup keep FShown, on which the drop-down and close-up callbacks and Remeasure depend.
 * Qt rewrites the field's text and selection when rows or the popup change, so the methods save
 * both first and put them back with signals blocked.
 */
#include "modules/calendar/weather/GPComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Belongs to the box as its child, so FBox stays valid. The box's name and callbacks are tested on
// each call and may therefore be set after construction.
class TGPRowDelegate : public QStyledItemDelegate {
public:
    explicit TGPRowDelegate(TGPComboBox* Box) : QStyledItemDelegate(Box), FBox(Box) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        if (FBox->IsLocationBox() && FBox->OnMeasureItem) {
            int height = size.height();
            FBox->OnMeasureItem(Index.row(), height);
            size.setHeight(height);
        }
        return size;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (!FBox->IsLocationBox() || !FBox->OnDrawItem) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        // Brush and pen are prepared from the palette before the owner draws; save and restore
        // keep its changes to the painter from reaching the next row.
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        const QPalette& pal = Option.palette;
        Painter->setBrush(selected ? pal.highlight() : pal.base());
        Painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        FBox->OnDrawItem(*Painter, Index.row(), Option.rect, selected);
        Painter->restore();
    }

private:
    TGPComboBox* FBox;
};

} // namespace

TGPComboBox::TGPComboBox(QWidget* Parent) : QComboBox(Parent) {
    auto* list = new QListView(this);
    // Rows may differ in height, and with uniform sizes the view would measure one row and use it
    // for the rest.
    list->setUniformItemSizes(false);
    // The view has to be in place first, as the delegate and the event filter are attached to the
    // current one.
    setView(list);
    setItemDelegate(new TGPRowDelegate(this));
    view()->installEventFilter(this);
}

bool TGPComboBox::IsLocationBox() const {
    return objectName().contains(QLatin1String("LocationCB"));
}

void TGPComboBox::Remeasure() {
    for (int i = 0; i < count(); ++i)
        setItemText(i, itemText(i));
    view()->doItemsLayout();
    // The base method works out the list's size from the rows again. FShown is already set, so the
    // override has nothing to add.
    if (FShown) QComboBox::showPopup(); // the open list takes its new height
}

void TGPComboBox::SetRows(const QStringList& Rows) {
    QLineEdit* edit = lineEdit();
    const QString text = edit ? edit->text() : QString();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selStart = edit ? edit->selectionStart() : -1;
    const int selLength = edit ? edit->selectionLength() : 0;
    {
        // Clearing and refilling changes the current row, which listeners of the box would take
        // for a choice by the user.
        const QSignalBlocker block(this);
        clear();
        addItems(Rows);
    }
    if (edit) {
        const QSignalBlocker block(edit);
        edit->setText(text);
        // Restoring a selection also places the cursor, so the saved position is needed only
        // without one.
        if (selStart >= 0) edit->setSelection(selStart, selLength);
        else edit->setCursorPosition(cursor);
    }
}

QStringList TGPComboBox::Rows() const {
    QStringList rows;
    for (int i = 0; i < count(); ++i)
        rows << itemText(i);
    return rows;
}

bool TGPComboBox::DroppedDown() const {
    return FShown;
}

void TGPComboBox::SetDropDownWidth(int Width) {
    FDropDownWidth = Width;
    // A width up to that of the field lifts the minimum: in a field 200 wide, 320 widens the list,
    // while 150 or 0 gives 0.
    view()->setMinimumWidth(Width > width() ? Width : 0);
}

void TGPComboBox::SetHighlightedRow(int Index) {
    // Moves the highlight in the view; the box's own current row and text stay as they are.
    if (Index >= 0 && Index < count()) view()->setCurrentIndex(model()->index(Index, modelColumn()));
}

void TGPComboBox::showPopup() {
    const bool first = !FShown;
    FShown = true;
    // Runs before the base method, so rows filled in here count for the list's size, and before
    // the text is saved, so a change to the field is kept.
    if (first && OnDropDown) OnDropDown();
    QLineEdit* edit = lineEdit();
    const QString text = edit ? edit->text() : QString();
    const int selStart = edit ? edit->selectionStart() : -1;
    const int selLength = edit ? edit->selectionLength() : 0;
    const int cursor = edit ? edit->cursorPosition() : 0;
    QComboBox::showPopup();
    // Typing goes on in the field while the list is open.
    if (edit) {
        const QSignalBlocker block(edit);
        if (edit->text() != text) edit->setText(text);
        if (selStart >= 0) edit->setSelection(selStart, selLength);
        else edit->setCursorPosition(cursor);
    }
}

void TGPComboBox::hidePopup() {
    const bool shown = FShown;
    // Read before the base method closes the list, while the view's highlight still stands.
    const int chosen = view()->currentIndex().isValid() ? view()->currentIndex().row() : -1;
    FShown = false;
    QComboBox::hidePopup();
    // FShown is already false here, so DroppedDown is right inside the callback, and a second hide
    // does not report again.
    if (shown && OnCloseUp) OnCloseUp(chosen);
}

bool TGPComboBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == view() && Event->type() == QEvent::KeyPress && lineEdit()) {
        auto* key = static_cast<QKeyEvent*>(Event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_F4:
            break;
        default:
            // Other keys go to the field: "a" is typed there, while Down moves the highlight.
            // Returning true keeps the view from using the letter for its own row search.
            QApplication::sendEvent(lineEdit(), Event);
            return true;
        }
    }
    return QComboBox::eventFilter(Watched, Event);
}
