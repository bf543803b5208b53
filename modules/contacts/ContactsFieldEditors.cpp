// The controls floating over the all-fields grid's value cells: their
// sizes, places and visibility while the grid scrolls, the row heights that
// follow the text, the rows' rich-text editors, and the address blocks'
// sub-grids with their map buttons.
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsPane_p.h"

#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "core/web/WebFunctions.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QToolButton>

using namespace ContactsPane;

namespace {

// Focus inside a child counts as well, since a composite control such as the tag editor holds the
// caret in its inner text edit. Control must not be null.
bool PaneHoldsFocus(const QWidget* Control) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == Control || Control->isAncestorOf(focus));
}

int PaneListTextHeight(const QWidget* Widget) {
    const int metric = ProgramRowMetrics().TextHeight;
    return metric > 0 ? metric : Widget->fontMetrics().height();
}

} // namespace

// Finds the row whose cell object is the control or contains it, so the text edit inside a row's
// editor leads to that row too. Returns -1 when no row matches, which callers have to check before
// using it.
int TContactsForm::FieldRowOfControl(const QObject* Control) const {
    if (!Control) return -1;
    for (int row = 0; row < AllSG->rowCount(); ++row) {
        QWidget* object = AllSG->Object(row);
        if (!object) continue;
        if (object == Control) return row;
        if (const auto* w = qobject_cast<const QWidget*>(Control); w && object->isAncestorOf(w)) return row;
    }
    return -1;
}

void TContactsForm::FieldVisibleRange(int& First, int& Last) const {
    // rowAt gives -1 where there is no row. When the rows end above the bottom edge, Last becomes
    // the last row; in an empty grid the range is 0 to -1, and loops or tests over it find
    // nothing.
    First = std::max(0, AllSG->rowAt(0));
    Last = AllSG->rowAt(AllSG->viewport()->height() - 1);
    if (Last < 0) Last = AllSG->rowCount() - 1;
}

// ---- Arranging ------------------------------------------------------------------------------------

void TContactsForm::ArrangeFieldEditors(int Row, bool Deferred) {
    // Setting heights and geometry can scroll the grid and lead back here through
    // ContVertSGTopLeftChanged. A nested call only leaves a note, and the running one repeats the
    // work, three passes at the most, so the two cannot chase each other endlessly.
    if (FContVertArranging) {
        FContVertAgain = true;
        return;
    }
    if (FUpdatingContact || !AllSG->isVisible() || AllTS->isHidden()) {
        // No usable text width equals -1, so the next arranging of the visible grid measures all
        // the rows again.
        FContVertTextWidth = -1;
        return;
    }
    FContVertArranging = true;
    TPaneFinally done([this] { FContVertArranging = false; });
    int passes = 0;
    do {
        FContVertAgain = false;
        // Heights come first because PlaceFieldEditors reads the cells' rectangles, which depend
        // on them.
        MeasureFieldRows();
        PlaceFieldEditors(Row, Deferred);
    } while (FContVertAgain && ++passes < 3);
}

void TContactsForm::PostFieldEditorsArrange() {
    // Requests made while an event is pending are folded into it. The event is created with new
    // because postEvent takes ownership of it.
    if (FContVertPosted) return;
    FContVertPosted = true;
    QCoreApplication::postEvent(AllSGPan, new QEvent(QEvent::Type(WM_CONT_ARRANGE)));
}

void TContactsForm::RemeasureFieldRow(int Row) {
    // Only one row can be remembered for measuring. If row 3 is still waiting, say because the
    // grid was hidden, and row 5 is reported, both are covered by turning the request into a full
    // measurement.
    if (FContVertHeightRow >= 0 && FContVertHeightRow != Row) FContVertHeights = true;
    FContVertHeightRow = Row;
    ArrangeFieldEditors(-1, false);
}

// An address block takes the default height per line, so four lines at 24 make 96. Only filled
// fields of type ftText are measured by their text; other rows keep the default height.
int TContactsForm::FieldRowHeight(int Row, const QRect& TextRect) {
    const int H = AllSG->DefaultRowHeight();
    QWidget* control = AllSG->Object(Row);
    if (auto* sub = dynamic_cast<TContGrid*>(control)) return H * std::max(1, sub->rowCount());
    TContact* item = GetCurrentItem();
    const TContactField* field = item ? item->GetList().Fields().FindField(AllSG->FieldID(Row)) : nullptr;
    const QString text = AllSG->Cell(1, Row);
    if (!field || field->GetFieldType() != ftText || text.isEmpty()) return H;
    // The tiny image only provides a painter with the grid's font: DT_CALCRECT computes the height
    // without drawing.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(AllSG->font());
    const int margin = PaneScaled(4);
    const int measured = DrawHighlightedTagText(painter, text, TextRect.adjusted(margin, margin, -margin, -margin),
                                                DT_WORDBREAK | DT_CALCRECT, FieldFindWords());
    // Adds the padding but never falls below the default height. At scale 1 with H = 30, a text of
    // 15 gives max(15, 18) + 12 = 30, and one of 45 gives 57.
    return std::max(measured, H - PaneScaled(12)) + PaneScaled(12);
}

// Measures all rows when FContVertHeights is set or the text width has changed, since wrapping
// depends on the width; otherwise at most the one row waiting in FContVertHeightRow. The notes row
// is left out of both and sized last, because its height is what the viewport has left.
void TContactsForm::MeasureFieldRows() {
    for (int pass = 0; pass < 2; ++pass) {
        const int top = std::max(0, AllSG->rowAt(0));
        QRect text = AllSG->visualRect(AllSG->model()->index(top, 1));
        // These two insets must agree with the check at the end of the loop. At scale 1 a cell 300
        // wide leaves 300 - 13 - 10 = 277 for the text.
        text.setLeft(text.left() + PaneScaled(14) - 1);
        text.setRight(text.right() - PaneScaled(10));
        // The requests stay pending when there is no room yet, so a later call can still carry
        // them out.
        if (text.width() <= 0 || AllSG->viewport()->height() <= 0) return;
        if (FContVertHeights || text.width() != FContVertTextWidth) {
            FContVertHeights = false;
            FContVertHeightRow = -1;
            FContVertTextWidth = text.width();
            for (int row = 0; row < AllSG->rowCount(); ++row) {
                if (row == FNotesRow) continue;
                const int height = FieldRowHeight(row, text);
                // Setting only heights that differ spares the grid a new layout, and the nested
                // arranging it may cause, when nothing has changed.
                if (AllSG->rowHeight(row) != height) AllSG->setRowHeight(row, height);
            }
        } else if (FContVertHeightRow >= 0) {
            if (FContVertHeightRow < AllSG->rowCount() && FContVertHeightRow != FNotesRow) {
                const int height = FieldRowHeight(FContVertHeightRow, text);
                if (AllSG->rowHeight(FContVertHeightRow) != height) AllSG->setRowHeight(FContVertHeightRow, height);
            }
            FContVertHeightRow = -1;
        }
        // The notes row fills the rest of the grid.
        int first, last;
        // The range is read again here because the new heights may have moved rows in or out of
        // view. The row just below the view also qualifies, hence last + 1. With a viewport of 600
        // and the notes row at 420 the height is 180; at 560 it is the minimum of 100.
        FieldVisibleRange(first, last);
        if (FNotesRow >= 0 && FNotesRow >= first && FNotesRow <= last + 1 && FNotesRow < AllSG->rowCount()) {
            const int cellTop = AllSG->rowViewportPosition(FNotesRow);
            const int height = std::max(100, AllSG->viewport()->height() - cellTop);
            if (AllSG->rowHeight(FNotesRow) != height) AllSG->setRowHeight(FNotesRow, height);
        }
        // A second pass only when the heights moved the text's width (a
        // scroll bar came or went).
        QRect again = AllSG->visualRect(AllSG->model()->index(std::max(0, AllSG->rowAt(0)), 1));
        if (again.width() - PaneScaled(14) + 1 - PaneScaled(10) == FContVertTextWidth) return;
    }
}

// A control without the focus is hidden. A focused one is moved above the visible area and stays
// shown, so it keeps the caret and what is being typed; with a height of 20 at scale 1 it goes to
// y = -30. PlaceFieldEditors brings it back by setting its geometry.
void TContactsForm::HideOrParkControl(QWidget* Control, bool Deferred, int Row) {
    if (!Control || Control->isHidden()) return;
    const bool focused = PaneHoldsFocus(Control);
    if (Deferred && dynamic_cast<TTagEditFrame*>(Control) && Row != AllSG->currentRow()) {
        // The focus goes to the grid before the editor hides; otherwise Qt would hand it to the
        // next widget in the tab order.
        if (focused && AllSG->isEnabled() && AllSG->focusPolicy() != Qt::NoFocus) AllSG->setFocus();
        Control->hide();
        return;
    }
    // Hiding a focused control would lose the caret: it waits above the grid.
    if (focused) Control->move(Control->x(), -Control->height() - PaneScaled(10));
    else Control->hide();
}

// Places each row's control over its value cell, or puts it away through HideOrParkControl. Row
// names the row whose text editor may show, and a negative one means the current row. Other kinds
// of control show whenever their row is in view. The notes editor and the membership button are
// handled after the loop.
void TContactsForm::PlaceFieldEditors(int Row, bool Deferred) {
    const int H = AllSG->DefaultRowHeight();
    const int current = AllSG->currentRow();
    const int requested = Row < 0 ? current : Row;
    int first, last;
    FieldVisibleRange(first, last);
    TContact* item = GetCurrentItem();
    const bool readOnly = item && item->GetReadOnly();
    // Only the width of this formatted date matters: it is the room kept for the date's text to
    // the left of the date control.
    const int dateWidth = AllSG->fontMetrics().horizontalAdvance(ContactDateToStr(TDateTime(1.0)));
    for (int r = 0; r < AllSG->rowCount(); ++r) {
        QWidget* control = AllSG->Object(r);
        // A control without a parent is an editor that ReleaseRowEditors has detached; it must not
        // be shown, as it would open as a window of its own.
        if (!control || !control->parentWidget() || control == NotesMem) continue;
        const bool inRange = r >= first && r <= last;
        const QRect R = AllSG->CellRectInParent(1, r);
        auto* rich = dynamic_cast<TTagEditFrame*>(control);
        auto* sub = dynamic_cast<TContGrid*>(control);
        auto* button = qobject_cast<QToolButton*>(control);
        const bool dial = button && button->objectName() == QLatin1String("GridDialBtn");
        bool shows;
        if (rich) shows = inRange && r == requested && (r == first || AllSG->rowViewportPosition(r) != 0);
        else if (dial) shows = inRange && !AllSG->Cell(1, r).trimmed().isEmpty();
        else shows = inRange;
        if (!shows) {
            HideOrParkControl(control, Deferred, r);
            // The map button is not the row's cell object, so the loop never meets it by itself
            // and it has to go together with its sub-grid.
            if (sub && sub->MapBtn) HideOrParkControl(sub->MapBtn, Deferred, r);
            continue;
        }
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setGeometry(R.left() + PaneScaled(14) - 1, R.top() + 4, PaneScaled(13), R.height());
        } else if (auto* date = dynamic_cast<TDateFieldFrame*>(control)) {
            const int h = date->sizeHint().height();
            date->setGeometry(R.left() + dateWidth + PaneScaled(14) + 4, R.top() + 4 + (H - h) / 2,
                              std::max(1, R.width() - dateWidth - PaneScaled(14) - 4), std::max(h, H - 8));
        } else if (dial) {
            const int side = std::max(R.height(), H);
            // Buttons stand at the cell's right edge but not beyond 600 scaled pixels, so they
            // stay near the text in a wide pane. With H = 24 a right edge of 500 gives x = 474,
            // and one of 900 gives 600 at scale 1.
            button->setGeometry(std::min(PaneScaled(600), R.right() - H - 2), R.top() + 4, side, side);
        } else if (button) {
            button->setGeometry(std::min(PaneScaled(600), R.right() - H - 2), R.top() + 5, H - 2, H - 2);
            button->setEnabled(item && !readOnly);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // The box is made as wide as its longest entry, with 36 pixels added for the frame and
            // arrow.
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i)
                widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
            const int h = combo->sizeHint().height();
            combo->setGeometry(R.left() + PaneScaled(14) - 1, R.top() + 4 + (H - h) / 2, widest + 36, h);
        } else if (sub) {
            sub->setGeometry(R.left() + PaneScaled(14), R.top() + 4, std::max(1, R.width() - 20), AllSG->rowHeight(r));
            sub->setColumnWidth(0, std::max(1, R.width()));
            // The sub-grid is as high as its row, which has room for all its lines; an offset left
            // from moving between lines would cut off the first ones.
            sub->scrollToTop();
            if (QToolButton* map = sub->MapBtn) {
                map->setGeometry(std::min(PaneScaled(600) - 4, R.right() - H - 6), R.top() + 4, H + 6, H);
                const bool filled = !GetSubGridValues(AllSG, AllSG->FieldID(r)).trimmed().isEmpty();
                if (filled) {
                    map->show();
                    // The button lies over the sub-grid's right part, so it must be on top to be
                    // seen and clicked.
                    map->raise();
                } else {
                    HideOrParkControl(map, Deferred, r);
                }
            }
        } else if (rich) {
            rich->setGeometry(R.left() + PaneScaled(17) - 5, R.top() + 5, std::max(1, R.width() - 20), AllSG->rowHeight(r));
            // Up to two lines high a field keeps its one line.
            QTextEdit* editor = rich->RichViewEdit();
            const int margin = int(editor->document()->documentMargin());
            // Uses the height set by setGeometry just above, so the order matters. With a text
            // height of 15 and a margin of 4 the limit is (15 + 4) * 2 + 2 = 40: a height of 40
            // stays on one line, 41 wraps.
            const bool wrap = rich->IsNotesTEF || (PaneListTextHeight(AllSG) + margin) * 2 + 2 < rich->height();
            const auto mode = wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap;
            // The text is loaded anew only when the mode changes, and it comes from the grid's
            // cell. Doing so on every scroll would disturb the caret and the typing.
            if (editor->lineWrapMode() != mode) {
                editor->setLineWrapMode(mode);
                rich->SetText(AllSG->Cell(1, r));
                editor->setReadOnly(readOnly);
                editor->setTabChangesFocus(false);
            }
        }
        if (control->isHidden() || control->y() < 0) control->show();
    }
    // The groups row's button.
    if (FMembershRow >= 0 && FMembershRow < AllSG->rowCount() && FMembershRow >= first && FMembershRow <= last && item) {
        // The button is raised because it overlaps the grid. It needs a current contact, unlike
        // the row controls above.
        const QRect R = AllSG->CellRectInParent(1, FMembershRow);
        MembershBtn->setGeometry(std::min(PaneScaled(600), R.right() - H - 2), R.top() + 5, H - 2, H - 2);
        MembershBtn->show();
        MembershBtn->raise();
    } else {
        HideOrParkControl(MembershBtn, false, FMembershRow);
    }
    // The notes editor over the notes row, down to the grid's bottom.
    if (FNotesRow >= 0 && FNotesRow < AllSG->rowCount() && FNotesRow >= first && FNotesRow <= last + 1 && item) {
        // The width is what the viewport has left to the right of the editor, so the viewport's
        // origin is first mapped into the panel's coordinates, in which the editor is placed.
        const QRect R2 = AllSG->CellRectInParent(1, FNotesRow).translated(0, 3);
        const QPoint origin = AllSG->viewport()->mapTo(AllSGPan, QPoint(0, 0));
        NotesMem->setGeometry(R2.left() + PaneScaled(17) - 3, R2.top() + PaneScaled(7) - 2,
                              std::max(1, AllSG->viewport()->width() - (R2.left() - origin.x()) - PaneScaled(13)),
                              std::max(1, AllSG->rowHeight(FNotesRow) - PaneScaled(7)));
        if (NotesMem->isHidden()) NotesMem->show();
        NotesMem->raise();
    } else {
        HideOrParkControl(NotesMem, false, FNotesRow);
    }
}

void TContactsForm::ContVertSGTopLeftChanged() {
    // Scrolling moves the cells but not the controls floating over them, so they are placed again
    // at once.
    ArrangeFieldEditors(-1, false);
    AllSG->viewport()->update();
}

// ---- Rich-text editors of text rows -----------------------------------------------------------------

void TContactsForm::AttachRowEditor(int Row) {
    TContact* item = GetCurrentItem();
    // An editor is attached only for the contact noted as last shown, since its text is taken from
    // the grid's cell. A row that already holds another kind of control is left as it is.
    if (!item || item->idItem() != LastShownContactID || Row < 0 || Row >= AllSG->rowCount()) return;
    QWidget* object = AllSG->Object(Row);
    auto* rich = dynamic_cast<TTagEditFrame*>(object);
    if (object && !rich) return;
    bool fresh = false;
    // An editor detached by ReleaseRowEditors is taken back with its handlers in place; only its
    // parent, size and text have to be set again.
    if (rich && !rich->parentWidget()) {
        rich->setParent(AllSGPan);
        fresh = true;
    } else if (!rich) {
        const int id = AllSG->FieldID(Row);
        rich = new TTagEditFrame(AllSGPan);
        rich->setObjectName(QStringLiteral("RowEditor"));
        rich->SetCapitalizeable(id == 1 || id == 2 || id == 21 || id == 77 || id == 80);
        // Stays hidden until PlaceFieldEditors decides that its row is the requested one and in
        // view.
        rich->hide();
        SetPaneRowTag(rich, id);
        AllSG->SetObject(Row, rich);
        QTextEdit* editor = rich->RichViewEdit();
        editor->setFrameShape(QFrame::NoFrame);
        editor->setReadOnly(item->GetReadOnly());
        if (QObject* filter = findChild<QObject*>(QStringLiteral("ContactsPaneFilter"))) editor->installEventFilter(filter);
        rich->OnExit = [this](TTagEditFrame* Sender) { RowEditorExit(Sender); };
        rich->OnInputTag = [this](TTagEditFrame* Sender, const QString& Tag) { AddInputTag(Sender, Tag); };
        rich->FOnKeyDown = [this, rich](QKeyEvent* Event) { return RowEditorKeyDown(rich, Event); };
        fresh = true;
    }
    // An editor that is still attached keeps its text, so calling this again for the same row does
    // not overwrite what is being typed.
    if (!fresh) return;
    const int top = std::max(0, AllSG->rowAt(0));
    rich->resize(std::max(1, AllSG->columnWidth(1) - 20), AllSG->rowHeight(Row));
    rich->SetText(AllSG->Cell(1, Row));
    rich->RichViewEdit()->setTabChangesFocus(false);
    Q_UNUSED(top);
}

// Releases in two steps: the first call hides and detaches an editor, and a second one that finds
// it still detached deletes it. A row left and soon entered again thus gets its old editor back.
// KeepRow and the notes editor are untouched.
void TContactsForm::ReleaseRowEditors(int KeepRow) {
    for (int row = AllSG->rowCount() - 1; row >= 0; --row) {
        if (row == KeepRow) continue;
        auto* rich = dynamic_cast<TTagEditFrame*>(AllSG->Object(row));
        if (!rich || rich == NotesMem) continue;
        if (rich->parentWidget()) {
            // Kept once without a parent for a quick return to the row.
            rich->hide();
            rich->setParent(nullptr);
        } else {
            AllSG->SetObject(row, nullptr);
            // The row forgets the editor first. deleteLater then waits for the event loop, so an
            // editor whose own handler led here is not destroyed while that handler runs.
            rich->deleteLater();
        }
    }
}

void TContactsForm::RowEditorExit(TTagEditFrame* Sender) {
    const int row = FieldRowOfControl(Sender);
    if (row < 0) return;
    // StoreCardGridRow works on the grid's row, so the editor's text has to be in the cell first.
    AllSG->SetCell(1, row, Sender->GetText());
    StoreCardGridRow(AllSG, row);
    TContact* item = GetCurrentItem();
    const TContactField* field = item ? item->GetList().Fields().FindField(AllSG->FieldID(row)) : nullptr;
    // Only the height of ftText rows follows their text, so other rows need no new measurement.
    if (field && field->GetFieldType() == ftText) {
        AllSG->viewport()->update();
        RemeasureFieldRow(row);
    }
}

// True means the key is used up, false leaves it to the editor. Plain Enter, Down and Tab go to
// the next row, Up and Shift+Tab to the previous one, Page Up and Page Down to the ends. Enter
// with a modifier stays with the editor.
bool TContactsForm::RowEditorKeyDown(TTagEditFrame* Sender, QKeyEvent* Event) {
    // The completion list keeps its keys.
    if (Sender->PopListForm() && Sender->PopListForm()->isVisible()) return false;
    const int row = AllSG->currentRow();
    const int count = AllSG->rowCount();
    // The mask drops the keypad flag, so Enter and the arrows on the number pad count as
    // unmodified.
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = Event->key();
    int target = -1;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Tab) &&
        mods == Qt::NoModifier) {
        // On the last row the target stays -1: the key is still used up, but nothing moves and
        // nothing is stored.
        if (row < count - 1) target = row + 1;
    } else if (key == Qt::Key_Up || key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        if (row > 0) target = row - 1;
        else AllSG->setFocus();
    } else if (key == Qt::Key_PageUp) {
        target = 0;
    } else if (key == Qt::Key_PageDown) {
        target = count - 1;
    } else {
        return false;
    }
    if (target >= 0 && target != row) {
        // The text goes into its row before the row changes.
        RowEditorExit(Sender);
        QWidget* next = AllSG->Object(target);
        // Rows with a text editor or a sub-grid have a control of their own to take the focus; for
        // others the grid must hold it, so that the next key still arrives.
        if (!dynamic_cast<TTagEditFrame*>(next) && !dynamic_cast<TContGrid*>(next)) AllSG->setFocus();
        AllSG->setCurrentCell(target, 1);
        if (target == FNotesRow) NotesMem->RichViewEdit()->setFocus();
    }
    return true;
}

bool TContactsForm::RowEditorKeyUp(TTagEditFrame* /*Sender*/, QKeyEvent* Event) {
    // The press of Tab has already moved to another row, so its release is claimed as well.
    return Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
}

bool TContactsForm::RowEditorKeyPress(TTagEditFrame* /*Sender*/, QKeyEvent* Event) {
    // A tab character is claimed here so that it does not end up in the text.
    return Event->text() == QStringLiteral("\t");
}

void TContactsForm::CheckListButtonClick(QToolButton* Sender) {
    TContact* item = GetCurrentItem();
    if (!Sender || !item) return;
    const int id = PaneRowTag(Sender);
    int row = -1;
    // The button knows only its field's id, so the row is searched each time; the loop ends at the
    // first match.
    for (int r = 0; r < AllSG->rowCount() && row < 0; ++r)
        if (AllSG->FieldID(r) == id) row = r;
    TContactField* field = item->GetList().Fields().FindField(id);
    if (row < 0 || !field) return;
    AllSG->setCurrentCell(row, 1);
    AllSG->setFocus();
    QString checked = AllSG->Cell(1, row);
    const QString items = field->Values().join(u',');
    // The dialog takes the checked entries and returns the new choice in the same string.
    // Cancelling leaves the cell and the contact unchanged.
    if (!ShowCheckListDialog(this, field->GetName(), items, checked)) return;
    AllSG->SetCell(1, row, checked);
    StoreCardGridRow(AllSG, row);
}

// ---- Links in cells ----------------------------------------------------------------------------------

QString TContactsForm::FieldCellLinkAt(int Col, int Row, int X, int Y) {
    // Looks in two steps: first the whole cell text as one address, then, for rich-text kinds, the
    // link under the point within the laid-out text. An empty result means there is no link.
    if (Col != 1 || Row < 0 || Row >= AllSG->rowCount()) return QString();
    QRect R = AllSG->visualRect(AllSG->model()->index(Row, 1));
    R.setLeft(R.left() + 12);
    int flags = DT_SINGLELINE | DT_VCENTER;
    // A row taller than the default holds wrapped text, so the search has to lay it out the same
    // way to find the right word.
    if (AllSG->rowHeight(Row) > AllSG->DefaultRowHeight()) {
        R.setTop(R.top() + 3);
        flags = DT_WORDBREAK;
    }
    const QString text = AllSG->Cell(1, Row);
    QString result;
    const int width = AllSG->fontMetrics().horizontalAdvance(TagTextToPlain(text));
    // The cell counts as hit only over the text itself, not over the empty space to its right.
    if (X >= R.left() && X < R.left() + width) result = NormalizeURL(TagTextToPlain(text).trimmed(), false);
    if (!result.isEmpty()) return result;
    TContact* item = GetCurrentItem();
    const TContactField* field = item ? item->GetList().Fields().FindField(AllSG->FieldID(Row)) : nullptr;
    if (!field || !PaneRichKind(field->GetFieldType())) return result;
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(AllSG->font());
    return TagTextURLAt(painter, text, R, flags, X, Y);
}

// ---- Address sub-grids --------------------------------------------------------------------------------

bool TContactsForm::AddressesDrawCell(TContGrid& Sender, QPainter& Canvas, const QStyleOptionViewItem& Option,
                                      int Line) {
    const QPalette pal = Sender.palette();
    Canvas.fillRect(Option.rect, pal.color(QPalette::Base));
    Canvas.setFont(Sender.font());
    QString text = Sender.Cell(0, Line);
    QColor color = pal.color(QPalette::Text);
    const bool filled = !text.isEmpty();
    TContact* item = GetCurrentItem();
    // An empty line shows a grey hint made from its own field's name and its parent field's
    // address name. The hint is not part of the data, so no search words are marked in it.
    if (!filled && item) {
        const TContactFieldList& fields = item->GetList().Fields();
        if (const TContactField* part = fields.FindField(Sender.FieldID(Line))) {
            const TContactField* head = fields.FindField(part->GetidParent());
            text = AddressLineHint(part->GetName(), head ? head->GetAddressName() : QString());
        }
        color = QColor(0xBE, 0xBE, 0xBE);
    }
    QRect rect = Option.rect.adjusted(2, -1, 0, -1);
    // Only the first line shares its space with the map button. Both x values refer to the same
    // parent, so their difference is a position inside the sub-grid: 600 - 214 - 3 = 383.
    if (Line == 0 && filled && Sender.MapBtn && !Sender.MapBtn->isHidden())
        rect.setRight(Sender.MapBtn->x() - Sender.x() - 3);
    Canvas.setPen(color);
    DrawEscapedHighlightText(Canvas, text, rect, DT_SINGLELINE | DT_VCENTER, filled ? FieldFindWords() : QString());
    return true;
}

// Stores the block before the new line opens for editing, then sets the width limit and read-only
// state, which the in-place editor needs before it opens. While there is text in the search box no
// editor opens.
void TContactsForm::AddressesSelectCell(TContGrid& Sender, int Line) {
    StoreCardGridRow(AllSG, FieldRowOfControl(&Sender));
    Sender.EditorWidthLimit = -1;
    if (Line == 0 && Sender.MapBtn && !Sender.MapBtn->isHidden())
        Sender.EditorWidthLimit = Sender.MapBtn->x() - Sender.x() + 1;
    TContact* item = GetCurrentItem();
    Sender.EditorReadOnly = !item || item->GetReadOnly();
    if (FindCB->text().trimmed().isEmpty()) SetGridEditing(&Sender, true, true);
    AllSG->viewport()->update();
}

void TContactsForm::AddressesEnter(QWidget* Sender) {
    if (auto* rich = dynamic_cast<TTagEditFrame*>(Sender)) rich->RichViewEditEnter();
    else if (auto* sub = dynamic_cast<TContGrid*>(Sender)) AddressesSelectCell(*sub, sub->currentRow());
    const int row = FieldRowOfControl(Sender);
    if (row >= 0 && row != AllSG->currentRow()) {
        // With signals blocked, making the block's row current does not run the handlers of a row
        // change, which could take the focus from the control just entered. The repaint below is
        // therefore asked for directly.
        const QSignalBlocker block(AllSG);
        AllSG->setCurrentCell(row, 1);
    }
    AllSG->viewport()->update();
}

void TContactsForm::AddressesExit(TContGrid& Sender) {
    StoreCardGridRow(AllSG, FieldRowOfControl(&Sender));
    SetGridEditing(&Sender, false, true);
}

bool TContactsForm::AddressesKeyDown(TContGrid& Sender, QKeyEvent* Event) {
    const int line = Sender.currentRow();
    const int lastLine = Sender.rowCount() - 1;
    const int row = FieldRowOfControl(&Sender);
    const int lastRow = AllSG->rowCount() - 1;
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto* edit = qobject_cast<QLineEdit*>(Sender.InplaceEditor());
    const int key = Event->key();
    // The in-place editor is closed before the focus leaves. The clamp keeps the target within the
    // grid.
    const auto toGrid = [this, &Sender](int To) {
        Sender.CloseEditor();
        AllSG->setFocus();
        AllSG->setCurrentCell(std::clamp(To, 0, AllSG->rowCount() - 1), 1);
    };
    // Opening a line can leave its whole text selected; Right then drops the selection and puts
    // the caret at the end.
    if (key == Qt::Key_Right && edit && !edit->text().isEmpty() && edit->selectedText() == edit->text()) {
        edit->deselect();
        edit->end(false);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && line < lastLine) {
        Sender.CloseEditor();
        Sender.setCurrentCell(line + 1, 0);
        return true;
    }
    if (key == Qt::Key_End && mods == Qt::NoModifier && edit) {
        SetGridEditing(&Sender, false, true);
        SetGridEditing(&Sender, true, true);
        return true;
    }
    // Enter leaves the block with any modifier, Down and Tab only without one.
    if (line == lastLine && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                             ((key == Qt::Key_Down || key == Qt::Key_Tab) && mods == Qt::NoModifier))) {
        if (row >= 0 && row < lastRow) {
            toGrid(row + 1);
            return true;
        }
        // There is no row below, so the key is left unclaimed and the caret stays in the block.
        return false;
    }
    if (line == 0 && (key == Qt::Key_Up || key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier))) {
        if (row > 0) {
            toGrid(row - 1);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_PageUp) {
        toGrid(0);
        return true;
    }
    if (key == Qt::Key_PageDown) {
        toGrid(lastRow);
        return true;
    }
    return false;
}

// On a contact that can be edited the wheel goes through the block's lines first and moves to the
// next row only from the last line. On a read-only contact it moves through the rows at once.
// False means that there was nowhere to go.
bool TContactsForm::AddressesMouseWheelDown(QWidget* Sender) {
    TContact* item = GetCurrentItem();
    auto* sub = dynamic_cast<TContGrid*>(Sender);
    if (item && !item->GetReadOnly() && sub && sub->currentRow() < sub->rowCount() - 1) {
        sub->setCurrentCell(sub->currentRow() + 1, 0);
        return true;
    }
    const int row = AllSG->currentRow();
    if (!AllSG->isEnabled() || !AllSG->isVisible() || row >= AllSG->rowCount() - 1) return false;
    // This looks at the row being left: a text editor there keeps the focus for now, anything else
    // gives it to the grid.
    if (!dynamic_cast<TTagEditFrame*>(AllSG->Object(row))) AllSG->setFocus();
    AllSG->setCurrentCell(row + 1, 1);
    return true;
}

bool TContactsForm::AddressesMouseWheelUp(QWidget* Sender) {
    TContact* item = GetCurrentItem();
    auto* sub = dynamic_cast<TContGrid*>(Sender);
    if (item && !item->GetReadOnly() && sub && sub->currentRow() > 0) {
        sub->setCurrentCell(sub->currentRow() - 1, 0);
        return true;
    }
    const int row = AllSG->currentRow();
    // Row -1, meaning no current row, ends here too, whereas the downward direction would go from
    // it to row 0.
    if (!AllSG->isEnabled() || !AllSG->isVisible() || row <= 0) return false;
    if (!dynamic_cast<TTagEditFrame*>(AllSG->Object(row))) AllSG->setFocus();
    AllSG->setCurrentCell(row - 1, 1);
    return true;
}

void TContactsForm::AddressesSetEditText(TContGrid& Sender, int Line, const QString& Value) {
    const QString text = ControlCharsToSpaces(Value);
    // Writing only a changed text avoids needless change handling in the sub-grid.
    if (Sender.Cell(0, Line) != text) Sender.SetCell(0, Line, text);
    const int row = FieldRowOfControl(&Sender);
    int first, last;
    FieldVisibleRange(first, last);
    // Arranges only when the map button's visibility no longer fits the content. The first
    // character typed into an empty block makes it appear, the next ones change nothing, and
    // clearing the block puts it away again.
    if (Sender.MapBtn && row >= first && row <= last &&
        GetSubGridValues(AllSG, AllSG->FieldID(row)).trimmed().isEmpty() != Sender.MapBtn->isHidden())
        ArrangeFieldEditors(-1, false);
    AllSG->viewport()->update();
}

void TContactsForm::MapButtonClick(QToolButton* Sender) {
    if (!Sender) return;
    QString address;
    if (ActiveDetailPage() == AllNewTS) {
        // On the card the button sits in its block's first row.
        address = GetEditTexts(ContNewAddressesPan, PaneRowTag(Sender->parentWidget()));
    } else {
        // In the grid the button carries the field's id itself, while on the card its parent
        // widget does.
        address = GetSubGridValues(AllSG, PaneRowTag(Sender));
    }
    // A block without any text has no place to look up, so no link is opened.
    if (address.trimmed().isEmpty()) return;
    try {
        OpenLink(MapSearchURL(address));
    } catch (const std::exception&) {
        // A map that does not open is no error of the pane.
    }
}
