// The quick-add row of the contacts window: a fresh contact typed in the
// strip above the list, stored with the focused group's membership when
// the row is left, or dropped when the edit is cancelled.
#include "modules/contacts/ContactsForm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ModuleViews.h"
#include "core/utils/DateTime.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QCursor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

// Runs the strip's single row through its life: an edit opens in one cell, its value goes into the
// one contact held by FAddNewList, and the row is then stored or dropped. The editor delivers the
// value to ContactsAddNewVTNewData, which schedules CommitQuickAdd once the row is left. Row marks
// tell the states apart: nmContQuickAdd is the idle row showing the prompt, nmContQuickAddEditing
// the row being typed in. The list's own model may carry the quick-add row at row 0, so both
// models change mark together.
void TContactsForm::StartQuickAddEdit(int Column) {
    if (!ContactsAddNewVT->isVisible() || FAddNewModel->NodeCount() == 0) return;
    const int column = PeopleLayout() ? 0 : std::clamp(Column, 0, std::max(0, FAddNewModel->columnCount() - 1));
    // An edit still open in the strip keeps its value before the next starts.
    EndQuickAddEdit();
    const QModelIndex node = FAddNewModel->index(0, column);
    ContactsAddNewVT->setFocus();
    ContactsAddNewVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
    if (FAddNewModel->MarkAt(0) != nmContQuickAddEditing) {
        FAddNewModel->SetMark(0, nmContQuickAddEditing);
        if (FContactsModel->NodeCount() > 0 && FContactsModel->MarkAt(0) != 0)
            FContactsModel->SetMark(0, nmContQuickAddEditing);
    }
    ContactsAddNewVT->edit(node);
}

void TContactsForm::EndQuickAddEdit() {
    auto* delegate = dynamic_cast<TVTEditDelegate*>(ContactsAddNewVT->itemDelegate());
    if (!delegate || !ContactsAddNewVT->IsEditing()) return;
    if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->EndEdit(editor);
}

void TContactsForm::ContactsAddNewVTNewData(int Column, const QVariant& Data) {
    // A value counts only while FAddNewEditColumn names an open edit. It is set back to -1 below,
    // so a second delivery for the same edit is ignored.
    if (FAddNewEditColumn == -1 || FAddNewList->IsEmpty()) return;
    TContact* contact = FAddNewList->Get(0);
    const qint32 field = Column == 0 && PeopleLayout() ? 0 : FAddNewModel->FieldOf(Column);
    // The membership of the focused group is written with the contact,
    // when the row is committed: a cancelled row leaves no member rows.
    contact->SetidAccount(GetSelectedidAccount());
    FAddNewEditColumn = -1;
    // Field 0 is the full name and takes the placeholder kind 255, so the date and combo branches
    // cannot claim it.
    const int kind = field == 0 ? 255 : GetColumnFieldType(Column);
    if (field == 0) {
        contact->SetFullName(Data.toString().trimmed());
    } else if (field == 95) {
        contact->SetTags(Data.toString());
    } else if (kind == ftDate) {
        // A date arrives as a day number, and 0 means no date: it empties the field instead of
        // storing the text of day zero.
        const TDateTime date(Data.toDouble());
        contact->SetFieldByID(field, date == 0 ? QString() : DateToStr(date));
    } else if (kind == ftComboBox) {
        const TContactField* definition = FContView->Contacts().Fields().FindField(field);
        const QStringList values = definition ? definition->Values() : QStringList();
        // The combo editor hands over a position, while the contact keeps the text. With the
        // values A, B and C, index 1 stores B, and -1 or 3 stores an empty text.
        const int index = Data.toInt();
        contact->SetFieldByID(field, index >= 0 && index < values.size() ? values[index] : QString());
    } else {
        contact->SetFieldByIDHTML(field, Data.toString());
    }
    FAddNewModel->RowChanged(0);
    // While tabbing between cells the value is kept but the row is not committed, even when the
    // mouse is elsewhere.
    if (FQuickAddTabbing) return;
    const bool enter = TreeEditDoneWithEnterKey(ContactsAddNewVT);
    const QPoint mouse = ContactsAddNewVT->viewport()->mapFromGlobal(QCursor::pos());
    const bool overRow = ContactsAddNewVT->viewport()->rect().contains(mouse) && ContactsAddNewVT->indexAt(mouse).isValid();
    // Leaving the row stores the contact; the timer lets the editor close first.
    if (enter || !overRow) QTimer::singleShot(0, this, [this] { CommitQuickAdd(false); });
}

void TContactsForm::ContactsAddNewVTEdited() {
    FAddNewEditColumn = -1;
}

bool TContactsForm::ContactsAddNewVTKeyDown(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Down || ContactsVT->IsEditing()) return false;
    const QModelIndex node = ContactsAddNewVT->currentIndex();
    if (!node.isValid() || !IsQuickAddNode(node)) return false;
    ContactsVT->setFocus();
    // The strip's height cancels out: for a strip 24 high, y is 25 and the probe lands at 1, the
    // topmost row in view. A scrolled list is therefore entered where it stands, not at its first
    // contact.
    const int y = ContactsAddNewVT->height() + 1;
    QModelIndex target = ContactsVT->indexAt(QPoint(10, std::max(1, y - ContactsAddNewVT->height())));
    if (!target.isValid() || IsQuickAddNode(target)) {
        // Row 0 is passed over when it carries a mark, as it is then the quick-add row. With no
        // contact after it the target stays invalid; the list still gets the focus and the key
        // counts as handled.
        const int first = FContactsModel->NodeCount() > 0 && FContactsModel->MarkAt(0) != 0 ? 1 : 0;
        target = first < FContactsModel->NodeCount() ? FContactsModel->index(first, 0) : QModelIndex();
    }
    if (target.isValid())
        ContactsVT->selectionModel()->setCurrentIndex(target,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void TContactsForm::CommitQuickAdd(bool Cancel) {
    if (!ContactsAddNewVT->isVisible() || FAddNewList->IsEmpty()) return;
    TContact* contact = FAddNewList->Get(0);
    // An untouched contact is neither stored nor removed, cancelled or not: only the marks go
    // back, which brings the prompt back too.
    if (!contact->Modified()) {
        // Nothing typed: the row is idle again.
        if (FAddNewModel->NodeCount() > 0) FAddNewModel->SetMark(0, nmContQuickAdd);
        if (FContactsModel->NodeCount() > 0 && FContactsModel->MarkAt(0) != 0)
            FContactsModel->SetMark(0, nmContQuickAdd);
        if (PeopleLayout()) ContactsAddNewVT->viewport()->update();
        return;
    }
    if (!Cancel) {
        TDB& db = FContView->DB();
        TContactGroup* group = GetFocusedGroup();
        if (IsFavoritesActive()) contact->SetFavorite(true);
        if (group) {
            contact->SetAccess(group->Access());
            contact->SetStatusReadOnly(false);
        }
        // The contact and its membership in one write: a refused store
        // leaves neither.
        try {
            TWriteTransaction write(db);
            // The contact is stored first because the membership below refers to it by its id.
            contact->Store(true);
            if (group) {
                group->AddContact(QString::number(contact->idItem()));
                group->StoreContacts(true);
            }
            write.Commit();
        } catch (const std::exception& e) {
            // The group in memory already took the new member, so its members are read again to
            // match the database. Both models let go of their rows before a new quick-add contact
            // is set up.
            if (group) group->LoadContacts();
            FAddNewModel->Clear();
            FContactsModel->Clear();
            NewAddNewContact();
            WriteFailed(e);
            return;
        }
        FJustCommitedID = contact->idItem();
        if (group) contact->UpdateGroupNames();
        // The view's list gets an object of its own, since the strip's contact is freed further
        // down. It is marked unmodified because its content has just been stored.
        TContact* shown = FContView->Contacts().AddNew();
        shown->Assign(*contact, true);
        shown->SetModified(false);
        if (ContactsUndoStack) ContactsUndoStack->AddStored(*shown);
        FItemCounts.clear();
    }
    // The rows let go of the contact before the list frees it.
    FAddNewModel->Clear();
    FContactsModel->RemoveQuickAdd();
    FAddNewList->Clear();
    ShowContactsTimer->start();
}

void TContactsForm::ContactsAddNewVTAfterPaint(QPainter& Canvas) {
    // Any mark other than the idle one hides the prompt, so it does not show through a cell being
    // edited.
    if (FAddNewModel->NodeCount() == 0 || FAddNewModel->MarkAt(0) != nmContQuickAdd) return;
    QRect prompt;
    if (PeopleLayout()) {
        prompt = ContactsAddNewVT->visualRect(FAddNewModel->index(0, 0));
        prompt.setLeft(prompt.left() + ScaleByDPI(12));
    } else {
        // The first visible column that takes text, else the first visible one.
        QHeaderView* header = ContactsAddNewVT->header();
        int column = -1;
        for (int v = 0; v < header->count(); ++v) {
            // The walk follows the order on screen, so columns the user has moved are judged by
            // where they stand now. If a date column comes first and a phone column second, the
            // prompt goes to the phone column; with only the date column visible it goes there.
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical)) continue;
            if (column < 0) column = logical;
            const int kind = GetColumnFieldType(logical);
            if (kind == ftText || kind == ftComboBox || kind == ftPhone || kind == ftInternet || kind == ftAddress) {
                column = logical;
                break;
            }
        }
        if (column < 0) return;
        prompt = ContactsAddNewVT->visualRect(FAddNewModel->index(0, column));
        prompt.setLeft(prompt.left() + ScaleByDPI(7));
        // The prompt may run on past its own column to the edge of the strip, so a narrow column
        // does not cut it off.
        prompt.setRight(ContactsAddNewVT->viewport()->width());
    }
    Canvas.save();
    Canvas.setPen(QColor(153, 153, 153));
    Canvas.drawText(prompt, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GetLangStr(1899));
    Canvas.restore();
}
