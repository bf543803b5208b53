// The all-fields grid's own behaviour: drawing, choosing a row, keys, the
// mouse, edit masks and typed text, and storing a changed row into the
// current contact or group.
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsPane_p.h"

#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/DateFieldFrame.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <vector>

using namespace ContactsPane;

namespace {

// The field definition of a grid row of the current item's list.
TContactField* PaneGridField(TContact* Item, const TContGrid* Grid, int Row) {
    // Row is checked before FieldID is asked, so a caller may pass -1 for "no current row". A row
    // whose field id is 0 also gives null, so null means that no field stands behind the row and
    // has to be tested before the field is used.
    if (!Item || !Grid || Row < 0 || Row >= Grid->rowCount()) return nullptr;
    const int id = Grid->FieldID(Row);
    return id == 0 ? nullptr : Item->GetList().Fields().FindField(id);
}

} // namespace

// ---- Drawing -----------------------------------------------------------------------------------

bool TContactsForm::ContVertSGDrawCell(QPainter& Canvas, const QStyleOptionViewItem& Option, int Col, int Row) {
    // Paints one cell completely and returns true on each path. Address blocks and the notes row
    // get only their background and caption here, because their own controls cover the value.
    const QPalette pal = AllSG->palette();
    const bool current = Row == AllSG->currentRow();
    QRect cell = Option.rect;
    Canvas.fillRect(cell, Col == 0 && current ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    QRect rect = cell.translated(0, 3);
    QWidget* control = AllSG->Object(Row);
    // A visible button in the row shortens the text so that it does not run under it. The button's
    // x counts from the parent, so the grid's own x is taken off: a button at 300 in a grid at 10
    // gives a right edge of 282.
    if (Col == 1)
        if (auto* button = qobject_cast<QToolButton*>(control);
            button && !button->isHidden() && button->objectName() != QLatin1String("CheckListBtn"))
            rect.setRight(button->x() - AllSG->x() - 8);
    if (Row == FNotesRow) rect.setBottom(rect.bottom() - PaneScaled(4));
    rect.setLeft(Col == 0 ? rect.left() + 18 : rect.left() + PaneScaled(14) - 1);
    QFont font = AllSG->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    const QString text = AllSG->Cell(Col, Row);
    QColor color;
    if (Col == 0) {
        color = current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::PlaceholderText);
    } else {
        // Tags are removed and the ends trimmed before the link test, so markup or stray spaces
        // around an address do not stop it from being shown as a link.
        const QString plain = TagTextToPlain(text).trimmed();
        const bool link = IsPlainEmail(plain) || IsURL(plain, false);
        color = link ? (IsDarkTheme() ? pal.color(QPalette::Link) : QColor(Qt::blue)) : pal.color(QPalette::Text);
        font.setUnderline(link);
    }
    Canvas.setFont(font);
    Canvas.setPen(color);
    const bool tall = AllSG->rowHeight(Row) != AllSG->DefaultRowHeight();
    // In a row higher than the default the caption stays at the top, next to the first line of the
    // value, where centring would let it drift down as the text grows.
    if (Col == 0 && tall) {
        QRect top = rect;
        top.setTop(cell.top() + PaneScaled(7));
        Canvas.drawText(top, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        return true;
    }
    TContact* item = GetCurrentItem();
    const TContactField* field = PaneGridField(item, AllSG, Row);
    // Address rows show their sub-grid, the notes row its editor.
    if (Col == 1 && (dynamic_cast<TContGrid*>(control) || Row == FNotesRow)) return true;
    // Search words are fetched for the value column only. An empty result selects plain drawing
    // further down, so captions are not highlighted.
    const QString words = Col == 1 ? FieldFindWords() : QString();
    // Rich kinds are drawn from their markup, not as plain text. They wrap only when the row has
    // been made taller; at default height they stay on one centred line.
    if (Col == 1 && field && PaneRichKind(field->GetFieldType())) {
        rect.setTop(rect.top() + 4 - 3);
        rect.setRight(rect.right() - PaneScaled(10));
        DrawHighlightedTagText(Canvas, text, rect, tall ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER), words);
        return true;
    }
    if (Col == 1 && Row == FMembershRow && !MembershBtn->isHidden()) rect.setRight(MembershBtn->x() - AllSG->x() - 8);
    // One-line text is centred on the full height of the cell, which undoes the shift of 3 pixels
    // made at the start. The left and right limits worked out so far are kept.
    QRect line = rect;
    line.setTop(cell.top());
    line.setBottom(cell.bottom());
    if (Col == 1 && !words.isEmpty())
        DrawEscapedHighlightText(Canvas, text, line, DT_SINGLELINE | DT_VCENTER, words);
    else
        Canvas.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return true;
}

void TContactsForm::ContVertSGClick() {
    AllSG->viewport()->update();
}

// ---- Choosing a row ------------------------------------------------------------------------------

void TContactsForm::ContVertSGSelectCell(int Row, int PreviousRow) {
    // The value column stays current: captions are never edited.
    if (AllSG->currentColumn() == 0 && Row >= 0) {
        // Signals are blocked because moving to column 1 is itself a change of the current cell,
        // which would otherwise be reported as another selection while this one is still being
        // handled.
        const QSignalBlocker block(AllSG);
        AllSG->setCurrentCell(Row, 1);
    }
    // The row being left is stored before anything else changes, while its control still holds the
    // value. Storing may delete a contact that has become empty, so the current item is fetched
    // only after this.
    if (PreviousRow >= 0 && PreviousRow != Row) StoreCardGridRow(AllSG, PreviousRow);
    // This test comes after the store, so a move to "no row" still saves the row that was left.
    if (Row < 0 || Row >= AllSG->rowCount()) return;
    TContact* item = GetCurrentItem();
    const TContactField* field = PaneGridField(item, AllSG, Row);
    const TFieldType kind = field ? field->GetFieldType() : ftText;
    QWidget* focus = QApplication::focusWidget();
    // Keyboard focus is moved only if it is already inside the pane. A selection made while the
    // user works elsewhere must not pull the focus over here.
    const bool inPane = focus && PreviewPnl->isAncestorOf(focus);
    const bool readOnly = item && item->GetReadOnly();
    QWidget* control = AllSG->Object(Row);
    // The grid's own editor serves dates and phone numbers only.
    const bool inPlace = item && field && Row != FMembershRow && Row != FNotesRow && (kind == ftDate || kind == ftPhone) &&
                         FindCB->text().trimmed().isEmpty();
    // Both editor settings are reset for each selection and have to be in place before
    // SetGridEditing opens the editor. Otherwise a limit set for the previous row would carry
    // over.
    AllSG->EditorWidthLimit = -1;
    AllSG->EditorReadOnly = readOnly;
    if (inPlace) {
        if (auto* button = qobject_cast<QToolButton*>(control); button && inPane) {
            const QRect cell = AllSG->CellRectInParent(1, Row);
            // Keeps the editor clear of the row's button. With the cell starting at 120 and the
            // button at 320, the editor may be 194 wide.
            AllSG->EditorWidthLimit = button->x() - cell.left() - 6;
        }
        SetGridEditing(AllSG, true, kind != ftPhone);
        if (QWidget* editor = AllSG->InplaceEditor()) {
            // Our key rules come before the delegate's.
            if (QObject* filter = findChild<QObject*>(QStringLiteral("ContactsPaneFilter"))) {
                // Qt asks the event filter installed last first. Removing and installing ours
                // again puts it ahead of any filter the editor already has.
                editor->removeEventFilter(filter);
                editor->installEventFilter(filter);
            }
            if (inPane) {
                editor->setFocus();
                // The whole text is selected so that typing replaces it. ContVertSGKeyDown relies
                // on this state when it handles the Right key.
                if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->selectAll();
            }
        }
    } else {
        SetGridEditing(AllSG, false, true);
    }
    if (auto* sub = dynamic_cast<TContGrid*>(control)) {
        // An address block is edited in its own grid, so the read-only state has to be passed on
        // to it; the setting made on the outer grid does not reach it.
        sub->EditorReadOnly = readOnly;
        SetGridEditing(sub, true, true);
        if (inPane) {
            sub->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(sub->InplaceEditor())) edit->selectAll();
        }
    } else if (Row == FNotesRow) {
        if (inPane) NotesMem->RichViewEdit()->setFocus();
    } else {
        // Any other row drops the selection in the notes, so that no marked text stays behind
        // there once the user has moved on.
        QTextCursor cursor = NotesMem->RichViewEdit()->textCursor();
        cursor.clearSelection();
        NotesMem->RichViewEdit()->setTextCursor(cursor);
    }
    if (field && PaneRichKind(kind)) {
        AttachRowEditor(Row);
        // The row's object is read again here because AttachRowEditor may have given the row a new
        // control; the pointer taken at the start can be out of date.
        if (auto* rich = dynamic_cast<TTagEditFrame*>(AllSG->Object(Row))) {
            rich->RichViewEdit()->setReadOnly(readOnly);
            if (inPane) {
                rich->show();
                rich->RichViewEdit()->setFocus();
                rich->RichViewEdit()->selectAll();
            }
        }
    }
    if (dynamic_cast<TTagEditFrame*>(AllSG->Object(Row)) && Row != PreviousRow) ReleaseRowEditors(Row);
    // Moving on with the arrows enters a block at its near end.
    for (int r = 0; r < AllSG->rowCount(); ++r)
        if (r != Row)
            if (auto* sub = dynamic_cast<TContGrid*>(AllSG->Object(r)); sub && sub->rowCount() > 0) {
                const QSignalBlocker block(sub);
                sub->setCurrentCell(r < Row ? sub->rowCount() - 1 : 0, 0);
                SetGridEditing(sub, false, true);
            }
    ArrangeFieldEditors(Row, false);
    PostFieldEditorsArrange();
    AllSG->viewport()->update();
}

// ---- Keys ----------------------------------------------------------------------------------------

bool TContactsForm::ContVertSGKeyDown(QKeyEvent* Event) {
    const int row = AllSG->currentRow();
    const int count = AllSG->rowCount();
    // Only Shift, Ctrl and Alt are kept. Qt also sets a keypad flag on some keys, and with that
    // left in, the comparisons with NoModifier would fail for them.
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    auto* edit = qobject_cast<QLineEdit*>(AllSG->InplaceEditor());
    TContact* item = GetCurrentItem();
    TContactField* field = PaneGridField(item, AllSG, row);
    const int key = Event->key();
    // Applies only when the whole text is selected, as it is after a row has been chosen. The
    // selection is dropped and the caret goes to the end; in any other state the editor handles
    // the key itself.
    if (key == Qt::Key_Right && edit && !edit->text().isEmpty() && edit->selectedText() == edit->text()) {
        edit->deselect();
        edit->end(false);
        return true;
    }
    if (key == Qt::Key_Escape && field && item) {
        // Escape puts the item's own value back into the cell and the open editor without storing
        // anything. A check box row keeps its cell empty, since its state is shown by the box. The
        // row is measured again because the restored text may need another height.
        const QString stored = item->GetFieldByIDHTML(field->idField());
        AllSG->SetCell(1, row, field->GetFieldType() == ftCheckBox ? QString() : stored);
        if (edit) edit->setText(stored);
        RemeasureFieldRow(row);
        return true;
    }
    // Tab on the last row and Shift+Tab on the first one leave the grid. Qt usually reports
    // Shift+Tab as Backtab, so both forms are accepted. With 8 rows, Tab leaves from row 7; in the
    // rows between, the key is not consumed here.
    if ((key == Qt::Key_Tab && mods == Qt::NoModifier && row == count - 1) ||
        ((key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) && row == 0)) {
        // A hidden or disabled button cannot take the focus, so the notes editor is the fallback.
        if (!MembershBtn->isHidden() && MembershBtn->isEnabled()) MembershBtn->setFocus(Qt::TabFocusReason);
        else NotesMem->RichViewEdit()->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Moving to the next row stores this one through ContVertSGSelectCell. The last row has no
        // next one to move to, so it has to be stored directly.
        if (row < count - 1) {
            AllSG->CloseEditor();
            AllSG->setCurrentCell(row + 1, 1);
        } else {
            StoreCardGridRow(AllSG, row);
        }
        return true;
    }
    if (key == Qt::Key_End && mods == Qt::NoModifier && edit) {
        AllSG->ReopenEditor();
        return true;
    }
    if (key == Qt::Key_Space && field && item && !item->GetReadOnly()) {
        if (field->GetFieldType() == ftYesNo) {
            const QString first = field->Values().value(0), second = field->Values().value(1);
            // Any text other than the first value becomes the first value, an empty one included.
            // With the values A and B, empty gives A, A gives B and B gives A.
            AllSG->SetCell(1, row, AllSG->Cell(1, row) != first ? first : second);
            StoreCardGridRow(AllSG, row);
            return true;
        }
        if (field->GetFieldType() == ftCheckBox) {
            // Only the box is changed here; StoreCardGridRow reads the state from the box and not
            // from the text of the cell, so the box has to be switched before the call.
            if (auto* box = qobject_cast<QCheckBox*>(AllSG->Object(row))) box->setChecked(!box->isChecked());
            StoreCardGridRow(AllSG, row);
            return true;
        }
    }
    return false;
}

void TContactsForm::ContVertSGKeyUp(QKeyEvent* /*Event*/) {
    const int row = AllSG->currentRow();
    if (AllSG->currentColumn() != 1 || !dynamic_cast<TDateFieldFrame*>(AllSG->Object(row))) return;
    const QRect cell = AllSG->visualRect(AllSG->model()->index(row, 1));
    ShowItemHint(AllSG->viewport()->mapToGlobal(QPoint(cell.left() + 8, cell.bottom() + 1)), DateFormatNormal.Get());
}

// ---- The mouse ------------------------------------------------------------------------------------

void TContactsForm::ContVertSGMouseMove(const QPoint& Pos) {
    const QModelIndex index = AllSG->indexAt(Pos);
    const QString link = index.isValid() ? FieldCellLinkAt(index.column(), index.row(), Pos.x(), Pos.y()) : QString();
    AllSG->viewport()->setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QString hint;
    if (!link.isEmpty() && !Settings::Options::DisableTooltips) {
        TContact* item = GetCurrentItem();
        // A link to an item of the same database shows up to 8 lines of that item's text, and no
        // hint if the text is empty. Any other link shows its own target.
        if (item && IsItemLinkOfDatabase(link, item->DB())) {
            const QString text = FirstLines(GetItemLinkText(item->DB(), link), 8);
            if (!text.isEmpty()) hint = text + QStringLiteral("\n\n  ") + GetLangStr(587);
        } else {
            hint = link + QStringLiteral("\n\n  ") + GetLangStr(416);
        }
    }
    // The field is set even when the hint is empty, so that the text of a link the mouse has left
    // does not stay in it.
    FListHint = hint;
    if (!hint.isEmpty()) {
        ShowItemHint(AllSG->viewport()->mapToGlobal(QPoint(Pos.x() + 8, Pos.y() + AllSG->font().pointSize() + 8)), hint);
    } else if (index.isValid() && dynamic_cast<TDateFieldFrame*>(AllSG->Object(index.row()))) {
        const QRect cell = AllSG->visualRect(AllSG->model()->index(index.row(), 1));
        ShowItemHint(AllSG->viewport()->mapToGlobal(QPoint(cell.left() + 8, cell.bottom() + 1)), DateFormatNormal.Get());
    } else {
        HideItemHint();
    }
}

void TContactsForm::ContVertSGMouseUp(const QPoint& Pos, Qt::MouseButton Button) {
    const QModelIndex index = AllSG->indexAt(Pos);
    if (!index.isValid()) return;
    const QString link = FieldCellLinkAt(index.column(), index.row(), Pos.x(), Pos.y());
    if (!link.isEmpty() && Button == Qt::LeftButton) {
        try {
            // Opening a link to an item that is gone can end in EDeadLinkDecision, which carries
            // the choice whether to remove the link. That handler has to stand before the general
            // one, which would otherwise swallow it if both match.
            OpenLink(link, QString(), true);
        } catch (const EDeadLinkDecision& decision) {
            TContact* item = GetCurrentItem();
            const int row = AllSG->currentRow();
            TContactField* field = PaneGridField(item, AllSG, row);
            // The item must still be the one the pane shows; otherwise the row's field and the
            // markup would belong to different items.
            if (decision.Remove() && item && field && item->idItem() == LastShownContactID) {
                QString markup = item->GetFieldByIDHTML(field->idField());
                // The markup is changed in place and the result tells whether the link was found
                // in it. If it was not, nothing is written and the click goes on as an ordinary
                // one.
                if (ReplaceLinkText(markup, link)) {
                    // Only this field loses the link.
                    if (QWidget* control = AllSG->Object(row); control && control != NotesMem) {
                        // The control still holds the old text, so it is detached before the cell
                        // is set. It is deleted later, when control is back in the event loop,
                        // because events for it may still be under way. The notes editor belongs
                        // to the form and is kept.
                        AllSG->SetObject(row, nullptr);
                        control->hide();
                        control->deleteLater();
                    }
                    AllSG->SetCell(1, row, markup);
                    try {
                        item->SetFieldByIDHTML(field->idField(), markup);
                        item->Store(false);
                    } catch (const std::exception& e) {
                        WriteFailed(e);
                        return;
                    }
                    // Both lists are reloaded after the store. The method returns right after
                    // that, since the item and field pointers need not survive a reload.
                    LoadGroups();
                    LoadContacts(QString(), false);
                    return;
                }
            }
        } catch (const std::exception&) {
            // A link that does not open is no error of the pane.
        }
    }
    if (Button != Qt::LeftButton) return;
    if (index.column() == 0) {
        // A click on a caption chooses the value beside it, because column 0 is not edited.
        AllSG->setCurrentCell(index.row(), 1);
        return;
    }
    TContact* item = GetCurrentItem();
    TContactField* field = PaneGridField(item, AllSG, index.row());
    // Follows the same switching rule as the Space key, but only on the current row, so the value
    // shown and the row stored are the same.
    if (field && field->GetFieldType() == ftYesNo && item && !item->GetReadOnly() && index.row() == AllSG->currentRow()) {
        const QString first = field->Values().value(0), second = field->Values().value(1);
        AllSG->SetCell(1, index.row(), AllSG->Cell(1, index.row()) != first ? first : second);
        StoreCardGridRow(AllSG, index.row());
    }
}

void TContactsForm::ContVertSGDblClick(const QPoint& Pos) {
    const QModelIndex index = AllSG->indexAt(Pos);
    if (!index.isValid()) return;
    const int row = index.row();
    if (index.column() == 1) {
        // A double click on a value tries to open it as an address, while one on a caption copies
        // the value. Text that gives no usable address is ignored.
        const QString target = NormalizeURL(TagTextToPlain(AllSG->Cell(1, AllSG->currentRow())), false);
        if (target.isEmpty()) return;
        try {
            OpenLink(target);
        } catch (const std::exception&) {
        }
        return;
    }
    if (row == FNotesRow) {
        QTextEdit* editor = NotesMem->RichViewEdit();
        editor->selectAll();
        CopyRichText(editor);
        // The selection is needed for the copy and is lifted 50 ms later. The editor may be
        // destroyed in that time, so the timer holds a QPointer, which turns null when that
        // happens.
        QPointer<QTextEdit> guard(editor);
        QTimer::singleShot(50, this, [guard] {
            if (!guard) return;
            QTextCursor cursor = guard->textCursor();
            cursor.clearSelection();
            guard->setTextCursor(cursor);
        });
    } else if (auto* sub = dynamic_cast<TContGrid*>(AllSG->Object(row))) {
        QStringList lines;
        // Each line of the block is copied, empty ones too, so three lines with nothing in the
        // middle one give two line breaks in a row.
        for (int line = 0; line < sub->rowCount(); ++line) lines << TagTextToPlain(sub->Cell(0, line));
        SetClipboardText(lines.join(u'\n'), true);
    } else {
        SetClipboardText(TagTextToPlain(AllSG->Cell(1, row)), true);
    }
}

// ---- Typed text ----------------------------------------------------------------------------------

QString TContactsForm::ContVertSGGetEditMask(int Col, int Row) const {
    // Only date rows have a mask. The empty string leaves typing unrestricted in the others.
    if (Col != 1 || !dynamic_cast<TDateFieldFrame*>(AllSG->Object(Row))) return QString();
    return DateEditMask.Get();
}

void TContactsForm::ContVertSGSetEditText(int Col, int Row, const QString& Value) {
    // Called while the text is being typed. It updates the cell and the controls but does not
    // touch the item, which is written only by StoreCardGridRow.
    if (Col != 1 || Row == FMembershRow || Row < 0) return;
    QWidget* control = AllSG->Object(Row);
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(control)) frame->SetTextDate(Value);
    const QString text = ControlCharsToSpaces(Value);
    if (AllSG->Cell(1, Row) != text) AllSG->SetCell(1, Row, text);
    // The buttons are arranged again only when their visibility no longer fits the text. After the
    // first letter the button is hidden and there is text, so the test holds; after the second it
    // is already shown and nothing is done. Clearing the text makes it hold again.
    if (auto* button = qobject_cast<QToolButton*>(control);
        button && button->objectName() != QLatin1String("CheckListBtn") &&
        button->isHidden() == !text.trimmed().isEmpty())
        ArrangeFieldEditors(-1, false);
    AllSG->viewport()->update();
    if (FGroupActive) GroupsVT->viewport()->update();
    else if (const QModelIndex node = ContactsVT->currentIndex(); node.isValid()) ContactsVT->update(node);
}

void TContactsForm::ContVertSGExit() {
    // The row -1 stands for whichever row is current, so leaving the grid saves the value that was
    // being edited.
    StoreCardGridRow(AllSG, -1);
}

// ---- Storing a row ---------------------------------------------------------------------------------

void TContactsForm::StoreCardGridRow(int Row) {
    StoreCardGridRow(AllSG, Row);
}

void TContactsForm::StoreCardGridRow(TContGrid* Grid, int Row) {
    // Takes the row's value from its control or cell, compares it with the item and writes only
    // what differs. It is called on each change of row, on Enter, on Space and on leaving the
    // grid, so it has to do nothing when the row is unchanged.
    TContact* item = GetCurrentItem();
    if (FUpdatingContact || !item || !Grid) return;
    // The pane shows another item than the current one (a fill is due):
    // nothing of it may reach this one.
    if (item->idItem() != LastShownContactID) return;
    // Reminders are stored before the page and the row are looked at, so they are saved even if
    // there is no row to take.
    StoreCardDateReminders();
    // With this page active the grid is not the source of the data, so the item is stored as it
    // stands and the row is not read.
    if (ActiveDetailPage() == AllNewTS) {
        try {
            item->Store(false);
        } catch (const std::exception& e) {
            WriteFailed(e);
        }
        return;
    }
    // The current row can be -1 as well, which is why the range is tested only after this step.
    // The membership and notes rows are not stored through this method.
    if (Row < 0) Row = Grid->currentRow();
    if (Row < 0 || Row >= Grid->rowCount() || Row == FMembershRow || Row == FNotesRow || Grid->Cell(0, 0).isEmpty())
        return;
    TContactField* field = PaneGridField(item, Grid, Row);
    if (!field) return;
    QString value = Grid->Cell(1, Row);
    QWidget* control = Grid->Object(Row);
    switch (field->GetFieldType()) {
    case ftDate: {
        const TDateTime date = StrToContactDate(value);
        // The typed date is parsed and written out again, so the comparison below works on one
        // fixed spelling. The same date typed in another form then counts as no change.
        value = ContactDateToStr(date);
        Grid->SetCell(1, Row, value);
        if (auto* frame = dynamic_cast<TDateFieldFrame*>(control)) {
            try {
                // If the frame cannot be stored, the method ends here and the date field of the
                // item is not changed either.
                frame->Store(date);
            } catch (const std::exception& e) {
                WriteFailed(e);
                return;
            }
        }
        break;
    }
    case ftCheckBox: {
        auto* box = qobject_cast<QCheckBox*>(control);
        // A ticked box is kept as a fixed text and an unticked one as an empty string, so clearing
        // the box empties the field.
        value = box && box->isChecked() ? GetLangStrItem(27, 0) : QString();
        break;
    }
    case ftAddress: {
        auto* sub = dynamic_cast<TContGrid*>(control);
        if (!sub || sub->currentRow() < 0) return;
        // From here on the field is that of the block's current line and no longer that of the
        // block. The test for ftAddress below and the id used later both refer to this line. A
        // block with no current line stores nothing.
        field = item->GetList().Fields().FindField(sub->FieldID(sub->currentRow()));
        if (!field) return;
        value = sub->Cell(0, sub->currentRow());
        break;
    }
    default:
        break;
    }
    // The values to take: the row's; for an address block every line whose
    // text differs, since the line left is reported after the move to the
    // next one.
    std::vector<std::pair<qint32, QString>> changes;
    if (auto* sub = dynamic_cast<TContGrid*>(control); sub && field->GetFieldType() == ftAddress) {
        for (int line = 0; line < sub->rowCount(); ++line)
            if (const TContactField* part = item->GetList().Fields().FindField(sub->FieldID(line));
                part && sub->Cell(0, line) != item->GetFieldByIDHTML(part->idField()))
                changes.emplace_back(part->idField(), sub->Cell(0, line));
    } else if (value != item->GetFieldByIDHTML(field->idField())) {
        changes.emplace_back(field->idField(), value);
    }
    // An unchanged row ends here, without a store, a restamp of dates or a repaint.
    if (changes.empty()) return;
    const qint32 id = field->idField();
    try {
        // All values are set before the single store, so an address block with several changed
        // lines is saved once.
        for (const auto& [changed, text] : changes) item->SetFieldByIDHTML(changed, text);
        if (ItemTypeOfID(item->idItem()) == itContGroup) {
            // The dates are restamped before the store, so that this same store writes the changed
            // field and rewrites the events. Groups return from this branch and are therefore not
            // deleted when they become empty.
            if (id == 80) RestampDateFields(*item);
            item->Store(false);
            GroupsVT->viewport()->update();
            return;
        }
        if (item->IsEmpty()) {
            // Nothing left of the contact: it goes for good, not to the trash.
            const qint64 gone = item->idItem();
            TContactList& list = IsCollAdrActive() ? *FCollAdrs : FContView->Contacts();
            const int node = FContactsModel->RowOfID(gone);
            if (node >= 0) FContactsModel->RemoveNode(node);
            // With -1 here the check at the top of this method turns away further stores from the
            // pane, which still shows the deleted contact until the timer has it filled again.
            LastShownContactID = -1;
            list.DeleteItems(QString::number(gone), false, false);
            ShowContactTimer->start();
            return;
        }
        if (id == 1 || id == 2) RestampDateFields(*item);
        item->Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    AllSG->viewport()->update();
    // The contact may not be in the list shown, in which case its row is negative and there is
    // nothing to refresh.
    if (FGroupActive) GroupsVT->viewport()->update();
    else if (const int node = FContactsModel->RowOfID(item->idItem()); node >= 0) FContactsModel->RowChanged(node);
}

void TContactsForm::RestampDateFields(TContact& Contact) {
    // The values end up as they were; what matters is that they have been set again. Nothing is
    // saved here, so the caller has to store the contact afterwards, as both callers in
    // StoreCardGridRow do.
    TContactFieldList& fields = Contact.GetList().Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* field = fields.Get(i);
        if (field->GetFieldType() != ftDate) continue;
        const qint32 id = field->idField();
        const QString value = Contact.GetFieldByID(id);
        // An empty date would be set from empty to empty, so it is passed over.
        if (value.isEmpty()) continue;
        // Set away and back: the store then rewrites the field's events.
        Contact.SetFieldByID(id, QString());
        Contact.SetFieldByID(id, value);
    }
}
