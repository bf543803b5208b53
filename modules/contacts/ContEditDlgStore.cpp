// The contact editor's store: collecting both pages' values, the close
// question, the order in which OK writes the contact, its field definitions,
// the editor's layout, membership and collected-address flag, and Save and
// New.
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContEditGrid.h"

#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/FieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/shell/MainWindow.h"
#include "core/utils/ShellServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// Compared with the UTF-8 size of the notes, so 40000 two-byte characters count as 80000 bytes and
// pass the limit. Going over it asks the user; it does not refuse by itself.
constexpr qsizetype MaxNotesBytes = 65535;

// Both ends belong to the range: 90 and 99 are pseudo fields, 89 and 100 are not. Rows with such
// an id are skipped when values are collected and take no number when the definitions are ordered.
bool IsPseudoField(int ID) {
    return ID >= 90 && ID <= 99;
}

} // namespace

// Edits still sitting in an editor count through the dialog's flags and the notes document;
// changes already made to the contact object count through its own Modified.
bool TContEditDialog::IsChanged() const {
    return FModified || FFieldsChanged || FPhotoChanged || NotesMem->RichViewEdit()->document()->isModified() ||
           (FContact && FContact->Modified());
}

// ---- collecting -----------------------------------------------------------------------------

void TContEditDialog::CollectEditorValues(bool OnlyLayout) {
    // The layout part runs first and leaves the contact alone; with OnlyLayout set the method ends
    // there. The full run then writes the main page's editors and after them the grid, so for a
    // field present in both the grid's value remains.
    if (!FContact) return;
    TContactFieldList& fields = FContacts->Fields();
    if (FFieldsChanged) {
        for (TFieldFrame* frame : FFieldFrames)
            for (int i = 0; i < frame->FieldsCount(); ++i) {
                const TFFField* entry = frame->GetFields(i);
                TField* column = FView->Fields().FindField(entry->ID);
                // A field without a column in the view has no layout to update.
                if (!column) continue;
                column->SetVisible(entry->Visible);
                column->SetIndex(qint32(fields.IndexOfField(entry->ID, false)));
            }
    }
    if (OnlyLayout) return;
    // The main page first.
    for (TFieldFrame* frame : FFieldFrames)
        for (int i = 0; i < frame->FieldsCount(); ++i) {
            const TFFField* entry = frame->GetFields(i);
            // A field without an editor here is skipped rather than written as empty, so its value
            // in the contact survives until the grid supplies one.
            if (!entry->EditControl || IsPseudoField(entry->ID)) continue;
            const TContactField* field = fields.FindField(entry->ID);
            if (!field) continue;
            const QString value = EditorValue(entry->EditControl, *field);
            // A tag editor returns marked-up text, which has to go through the HTML setter; the
            // other editors give plain text.
            if (dynamic_cast<TTagEditFrame*>(entry->EditControl.data())) FContact->SetFieldByIDHTML(entry->ID, value);
            else FContact->SetFieldByID(entry->ID, value);
        }
    // Then the grid, which wins.
    for (int row = 0; row < PersonalSG->rowCount(); ++row) {
        const QTableWidgetItem* head = PersonalSG->item(row, 0);
        if (!head) continue;
        const int id = head->data(FieldIDRole).toInt();
        // An id of 0 means that the name item carries no field id, so the row has nothing to
        // store.
        if (id == 0 || IsPseudoField(id)) continue;
        const TContactField* field = fields.FindField(id);
        if (!field) continue;
        QWidget* cellWidget = PersonalSG->Object(row);
        const QTableWidgetItem* cell = PersonalSG->item(row, 1);
        const QString text = cell ? cell->text() : QString();
        // A nested grid stands for several fields: each line's first item holds both the field id
        // and the value, and the outer row's own id is not written.
        if (auto* sub = qobject_cast<QTableWidget*>(cellWidget)) {
            for (int line = 0; line < sub->rowCount(); ++line)
                if (const QTableWidgetItem* l = sub->item(line, 0))
                    FContact->SetFieldByIDHTML(l->data(FieldIDRole).toInt(), l->text());
        } else if (auto* box = qobject_cast<QCheckBox*>(cellWidget)) {
            // A ticked box is stored as a language string and an unticked one as empty text, so
            // "off" and "no value" are the same in the contact.
            FContact->SetFieldByID(id, box->isChecked() ? GetLangStrItem(27, 0) : QString());
        } else if (auto* combo = qobject_cast<QComboBox*>(cellWidget)) {
            FContact->SetFieldByID(id, combo->currentText());
        } else if (field->GetFieldType() == ftText || field->GetFieldType() == ftInternet) {
            // The cast gives null when the row has no editor object or one of another kind; the
            // cell's own text is used then.
            auto* rich = dynamic_cast<TTagEditFrame*>(cellWidget);
            FContact->SetFieldByIDHTML(id, rich ? rich->GetText() : text);
        } else {
            FContact->SetFieldByID(id, text);
        }
    }
}

// ---- the close question ---------------------------------------------------------------------

bool TContEditDialog::FormCloseQuery() {
    if (FDontAskAgain) return true;
    // Text still waiting in the names field must reach its target before IsChanged is asked, or a
    // last edit there could be missed.
    FlushNamesField();
    // A result other than none or cancel, such as the mrOk set by OKBtnClick, means the closing is
    // already decided, so no question follows.
    if (FModalResult != mrNone && FModalResult != mrCancel) return true;
    if (!IsChanged()) return true;
    return AskStoreBeforeClose();
}

// ---- the store ------------------------------------------------------------------------------

bool TContEditDialog::OKBtnClick() {
    if (!FContact || FHistory) return false;
    try {
        if (!StoreSteps()) {
            // StoreSteps returns false when the user declines the notes question. Clearing the
            // result, which SaveAndNewBtnClick may have set to mrOk, makes a later close ask about
            // unsaved changes again.
            FModalResult = mrNone;
            FNeedNew = false;
            return false;
        }
    } catch (const std::exception& e) {
        // The window stays open with every typed value.
        FModalResult = mrNone;
        FNeedNew = false;
        const QString text = QString::fromUtf8(e.what());
        TContEditServices& services = ContEditServices();
        if (services.ShowError) services.ShowError(text);
        else ShowErrorMessage(text);
        return false;
    }
    FModalResult = mrOk;
    // mrOk is set before this call so that FormCloseQuery lets the window go. When the store was
    // started by the close question, or the next contact is being viewed, the window is not closed
    // from here.
    if (!FViewingNext && !FStoreFromCloseQuery) CloseWindow();
    return true;
}

// Gathers what is still being typed, then fills the contact, then writes it, and clears the change
// flags last. False means the user stopped the store; a failed write leaves as an exception for
// OKBtnClick to report.
bool TContEditDialog::StoreSteps() {
    FlushNamesField();
    // Taking the focus away from an open in-place editor makes Qt commit its text to the cell,
    // which CollectEditorValues reads further down.
    OKBtn->setFocus();
    // Any answer but Yes returns before the editors' values are collected and before anything is
    // written to the database.
    if (NotesMem->GetText().toUtf8().size() > MaxNotesBytes &&
        Message(GetLangStr(628), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // A field still being typed in gives its text to the contact.
    if (QWidget* focus = QApplication::focusWidget())
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (auto* rich = dynamic_cast<TTagEditFrame*>(w)) {
                // The notes frame is left out because its whole text is handed to the contact
                // separately below.
                if (rich != NotesMem) FrameTextEditorExit(rich);
                break;
            }
    // Read before the store, since afterwards the contact may count as stored and the group
    // membership would be skipped.
    const bool newInGroup = FidGroup != 0 && !FContact->GetIsStored();
    CollectEditorValues(false);
    // The definitions are committed in their own transaction before the contact's begins.
    // FFieldsChanged stays set until the end of this method, so if the contact's write fails, the
    // next OK writes them again.
    if (FFieldsChanged) StoreFieldDefinitions();
    // Must follow CollectEditorValues, which puts the visibility and order of the columns into the
    // view.
    FView->Store();
    // Field 77 is taken from FTempContact and not from an editor. Coming after
    // CollectEditorValues, it replaces whatever was collected for that id.
    FContact->SetFieldByIDHTML(77, FTempContact->GetFieldByIDHTML(77));
    FContact->SetNotesHTML(NotesMem->GetText());
    // Indexes 0 and 1 are accepted as a status; with no selection (-1) or a higher index the
    // contact keeps the one it has.
    if (StatusCB->currentIndex() >= 0 && StatusCB->currentIndex() < 2) {
        FContact->SetStatus(TItemStatus(StatusCB->currentIndex()));
        if (!ExtractDBServer(FDB->DatabaseName()).isEmpty())
            FDB->SetNewItemAccess(FContact->Access(), ReadOnlyCB->isChecked() ? 0 : FContact->WriteAccess());
    }
    FContact->SetStatusReadOnly(ReadOnlyCB->isChecked());
    // A changed photo together with a disabled PhotoSaveMI is taken to mean that the picture was
    // removed.
    if (FPhotoChanged && !PhotoSaveMI->isEnabled()) FContact->SetPicture(nullptr);
    const bool wasStored = FContact->GetIsStored();
    if (!wasStored)
        if (auto* main = ShellMainWindow()) main->SetJustCreatedItemID(FContact->idItem());
    // The contact, its member row, the group's stamp and the collected flag
    // in one transaction: a refused step leaves none of them, and the
    // contact is written again by the next OK.
    FDB->CheckAICall();
    try {
        TWriteTransaction write(*FDB);
        FContact->Store(true);
        // The membership is looked up first so that a contact already in the group does not get a
        // second member row.
        if (newInGroup && !HasGroupMembership(*FDB, FidContact)) AddGroupMembers(*FDB, FidGroup, {FidContact});
        if (newInGroup) TouchItem(*FDB, FidGroup, true);
        if (FCollAdr != FOpenedCollAdr) SetContactsCollected(*FDB, {FidContact}, FCollAdr, false);
        write.Commit();
    } catch (...) {
        // A rollback undoes the database rows but not the flags in memory. If adding the member
        // row fails for a new contact, GetIsStored has to be false again, or the next OK would
        // treat the contact as existing and leave out the group.
        FContact->SetModified(true);
        FContact->SetIsStored(wasStored);
        throw;
    }
    // Moved forward after the commit, so a failed OK still sees the difference and writes the flag
    // next time.
    FOpenedCollAdr = FCollAdr;
    FContact->UpdateBackLinks();
    FContact->SetModified(false);

    // The date fields' reminders: from the grid's date frame when the grid
    // has one, else from the main page's.
    if (FFieldFrames.size() >= 5) {
        TFieldFrame* other = FFieldFrames[4];
        for (int i = 0; i < other->FieldsCount(); ++i) {
            const TFFField* entry = other->GetFields(i);
            // A date the main page keeps hidden (no editor) is edited on
            // the all-fields page alone; its frame there holds the reminder.
            auto* own = entry->EditControl ? FindChildOfKind<TDateFieldFrame>(entry->EditControl) : nullptr;
            auto* edit = entry->EditControl ? FindChildOfKind<TMaskedDateEdit>(entry->EditControl) : nullptr;
            if (TDateFieldFrame* grid = FindGridDateFrame(entry->ID)) {
                // Stays empty when no row has this id or the row has no value item; the frame is
                // then stored with the date made from empty text.
                QString text;
                for (int row = 0; row < PersonalSG->rowCount(); ++row)
                    if (const QTableWidgetItem* head = PersonalSG->item(row, 0);
                        head && head->data(FieldIDRole).toInt() == entry->ID && PersonalSG->item(row, 1))
                        text = PersonalSG->item(row, 1)->text();
                grid->Store(StrToContactDate(text));
            } else if (own && edit) {
                own->Store(StrToContactDate(edit->DateText()));
            }
        }
    }

    LastSavedItemLink = FContact->GetLink();
    // Reached after the steps above have succeeded; until then these flags keep IsChanged true and
    // a further OK repeats the work.
    FModified = false;
    FFieldsChanged = false;
    FPhotoChanged = false;
    NotesMem->RichViewEdit()->document()->setModified(false);
    return true;
}

// Compares the definitions in the database with the edited ones: deletes those the editor dropped,
// creates events for date fields that gained a task category, numbers the rest by the grid and
// writes them, in one transaction.
void TContEditDialog::StoreFieldDefinitions() {
    TContactFieldList& mine = FContacts->Fields();
    {
        TWriteTransaction write(*FDB);
        TContactFieldList fresh(*FDB, false);
        // Runs backwards because DeleteField may shorten the list; the positions still to be
        // visited stay valid.
        for (qsizetype i = fresh.EnabledCount() - 1; i >= 0; --i) {
            TContactField* stored = fresh.Get(i);
            const qint32 id = stored->idField();
            if (mine.IndexOfField(id, true) < 0) {
                // The contact loses a value along with the field, so its change time moves too.
                if (!FContact->GetFieldByID(id).isEmpty()) FContact->SetLastChanged(TDateTime::Now());
                fresh.DeleteField(id, true, true);
                continue;
            }
            const TContactField* edited = mine.FindField(id);
            // Just the step from no category (-1) to some category creates events: -1 to 3 does, 3
            // to 5 does not.
            if (stored->GetFieldType() == ftDate && stored->TaskCategory() == -1 && edited &&
                edited->TaskCategory() != -1) {
                // Every contact with a date in the field gets its yearly
                // event: the list is read once, the events written in this
                // transaction.
                TContactList all(*FDB, false, FCollAdr, FDeleted);
                all.LoadAll();
                TContactField* def = all.Fields().FindField(id);
                if (def) {
                    // This list loaded the stored definition, which still says -1; it needs the
                    // edited one before StoreDateField works from it.
                    def->Assign(*edited);
                    const qsizetype at = all.Fields().IndexOfField(id, false);
                    for (qsizetype c = 0; c < all.Count(); ++c)
                        if (!all.Get(c)->GetFieldByID(id).isEmpty()) all.Get(c)->StoreDateField(at);
                }
            }
        }
        // The grid's order becomes the definitions' order.
        qint32 index = 0;
        // Nested lines are counted in place: a plain row, an address with three lines and another
        // plain row get 0, then 1 to 3, then 4.
        for (int row = 0; row < PersonalSG->rowCount(); ++row) {
            const QTableWidgetItem* head = PersonalSG->item(row, 0);
            if (!head) continue;
            const int id = head->data(FieldIDRole).toInt();
            if (id == 0 || IsPseudoField(id)) continue;
            if (auto* sub = qobject_cast<QTableWidget*>(PersonalSG->Object(row))) {
                for (int line = 0; line < sub->rowCount(); ++line)
                    if (const QTableWidgetItem* l = sub->item(line, 0))
                        if (TContactField* f = mine.FindField(l->data(FieldIDRole).toInt())) f->SetIndex(index++);
            } else if (TContactField* f = mine.FindField(id)) {
                f->SetIndex(index++);
            }
        }
        // Written through a copy: when the transaction is rolled back the
        // editor's definitions still know what is to be written.
        TMemoryStream snapshot;
        mine.StoreToStream(snapshot);
        // Back to the start, since writing left the position at the end of the data.
        snapshot.SetPosition(0);
        TContactFieldList copy(*FDB, false, false);
        copy.LoadFromStream(snapshot);
        // The stream does not carry the user's order: the copy takes each
        // moved definition's place, marked as changed so that it is written.
        for (qsizetype i = 0; i < copy.Count(); ++i) {
            TBaseField* field = copy.Get(i);
            const TContactField* edited = mine.FindField(field->idField());
            if (!edited || !edited->UserDataModified()) continue;
            // Going through the value below makes the second call a real change even when the copy
            // already holds that index: for 4 it sets 3, then 4.
            field->SetIndex(edited->Index() - 1);
            field->SetIndex(edited->Index());
        }
        copy.Store(true);
        // Runs before the commit, so an exception from this hook also rolls the definitions back.
        if (TContEditServices& s = ContEditServices(); s.AfterFieldsWritten) s.AfterFieldsWritten();
        // Nothing of the definitions is kept when one statement fails.
        write.Commit();
    }
}

void TContEditDialog::SaveAndNewBtnClick() {
    // Set before the store because a successful OKBtnClick may already close the window. A false
    // return, including the early one for a missing contact or a history view, takes it back.
    FNeedNew = true;
    FModalResult = mrOk;
    if (!OKBtnClick()) FNeedNew = false;
}
