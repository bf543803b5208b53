// The contacts window's quick find (search box, fields menu, history, the
// term test of the loader) and its count display.
#include "modules/contacts/ContactsForm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include "core/items/Contact.h"

namespace {

// The entry of the fields menu at position 2 - FindField (the all-fields
// entry for 0); null when the menu has no such position.
QAction* ContFindEntry(QMenu* Menu, int FindField) {
    const QList<QAction*> items = Menu->actions();
    // The menu counts from the top while FindField counts down: field 0 gives position 2, field -1
    // gives position 3, and a field of 3 or more gives a negative position and so null.
    const int position = 2 - FindField;
    return position >= 0 && position < items.size() ? items[position] : nullptr;
}

} // namespace

void TContactsForm::FindCBChange() {
    // Each change restarts the wait, so a run of typing leads to one search, 300 ms after the last
    // change. An emptied box is applied at once.
    FindTimer->stop();
    if (!FindCB->text().isEmpty()) FindTimer->start();
    else ApplyQuickFind();
}

bool TContactsForm::FindCBKeyDown(int Key) {
    // Enter runs a pending search now, and true makes eventFilter swallow the key. With no search
    // pending the key goes on to the edit.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && FindTimer->isActive()) {
        FindTimerTimer();
        return true;
    }
    return false;
}

void TContactsForm::FindCBEnter() {
    // The card grid's editor must not keep the keyboard; the grid comes
    // with the detail pane.
}

void TContactsForm::FindCBExit() {
    QStringList history = UIValues::SearchHistory::ContFind.Get();
    MoveToTop(history, FindCB->text());
    UIValues::SearchHistory::ContFind = history;
    FindCB->SetListItems(history);
}

void TContactsForm::FindTimerTimer() {
    // Enter calls this too, ahead of the timeout, so the wait is ended here. The window may have
    // been hidden or the database closed while it ran.
    FindTimer->stop();
    TDatabase* db = MainDatabase();
    if (isVisible() && db && db->Connected()) ApplyQuickFind();
}

void TContactsForm::ApplyQuickFind() {
    // The selected ids go into the load, so that they are read before the rows change. The row to
    // scroll to is asked for again afterwards, since an index from before may be stale.
    LoadContacts(GetContactsSelection(false), false);
    GroupsVT->viewport()->update();
    if (ContactsVT->currentIndex().isValid()) ContactsVT->scrollTo(ContactsVT->currentIndex());
}

// Term has to come in upper case, because the text is kept upper-cased and contains() is
// case-sensitive. An empty term matches nothing. The text is looked for in FFindText, then by row
// in FFindRows, then by address in FFindTexts, and is built only when all three fail.
bool TContactsForm::QuickFindMatches(TContact& Contact, const QString& Term) {
    // The terms of one expression search the same text: made once per contact.
    if (FFindTextOf != &Contact) {
        const int field = Settings::Contacts::FindField;
        // The kept texts belong to one field, so another field empties them. The size limit sheds
        // entries of contacts that are gone: 100 contacts and 20 collected ones allow 2 * 120 + 64
        // = 304 entries.
        if (field != FFindTextsField || FFindTexts.size() > 2 * (FContView->Contacts().Count() + FCollAdrs->Count()) + 64) {
            FFindTexts.clear();
            FFindRows.clear();
            FFindTextsField = field;
        }
        TFindTextEntry* row = nullptr;
        // A negative FFindRow means that no row is known and only the map serves. A row still out
        // of range after the resize leaves the pointer null.
        if (FFindRow >= 0) {
            if (size_t(FFindRow) >= FFindRows.size()) FFindRows.resize(size_t(FContView->Contacts().Count()));
            if (size_t(FFindRow) < FFindRows.size()) row = &FFindRows[size_t(FFindRow)];
        }
        const qint64 id = Contact.idItem();
        const TDateTime stamp = Contact.LastChanged();
        // The address alone proves nothing, as a new contact may take the place of a freed one.
        // The id guards against that, and the stamp against an edit since the text was made.
        if (row && row->Of == &Contact && row->ID == id && row->Stamp == stamp) {
            FFindText = row->Text;
            FFindTextOf = &Contact;
            return !Term.isEmpty() && FFindText.contains(Term);
        }
        const auto kept = FFindTexts.constFind(&Contact);
        if (kept != FFindTexts.constEnd() && kept->ID == id && kept->Stamp == stamp) {
            FFindText = kept->Text;
        } else {
            QString text;
            // Field 0 searches the full text and a positive one that field. A negative one is a
            // menu position, whose entry gives the field id in HelpContext; without such an entry
            // the text stays empty and matches nothing.
            if (field == 0) {
                text = Contact.GetFullText();
            } else if (field > 0) {
                text = FContView->GetFieldText(Contact, field, false);
            } else if (QAction* entry = ContFindEntry(FindFieldsPM, field);
                       entry && entry->property("HelpContext").toInt() > 0) {
                text = FContView->GetFieldText(Contact, entry->property("HelpContext").toInt(), false);
            }
            FFindText = text.toUpper();
            FFindTexts.insert(&Contact, TFindTextEntry{id, stamp, FFindText, &Contact});
        }
        // The row's copy is renewed even when the map had the text, so the next pass over the same
        // rows needs no map lookup.
        if (row) *row = TFindTextEntry{id, stamp, FFindText, &Contact};
        FFindTextOf = &Contact;
    }
    return !Term.isEmpty() && FFindText.contains(Term);
}

void TContactsForm::FindFieldsPMPopup() {
    // The field entries of the last opening go.
    while (FindFieldsPM->actions().size() > 5) {
        // Five entries are fixed, at positions 0 to 4 once the menu is bare, and the field entries
        // sit between the third and the last two. Taking position 3 until five remain removes just
        // those.
        QAction* a = FindFieldsPM->actions()[3];
        FindFieldsPM->removeAction(a);
        a->deleteLater();
    }
    TFieldList& columns = FContView->Fields();
    for (qsizetype i = 0; i < columns.Count(); ++i) {
        const qint32 id = columns.Get(i)->idField();
        if (id == 91 || id == 92) continue;
        const QList<QAction*> items = FindFieldsPM->actions();
        auto* entry = new QAction(FContView->GetFieldName(id), FindFieldsPM);
        entry->setCheckable(true);
        entry->setProperty("HelpContext", id);
        // The tag is the column's index among the view's fields and HelpContext the field's id.
        // FindPopupClick goes by the tag, the check marks and the search by the id.
        SetTag(entry, int(i));
        connect(entry, &QAction::triggered, this, [this, entry] { FindPopupClick(entry); });
        // The last two entries are a separator and the advanced search. Inserting before the
        // separator keeps the columns in their order, and the list is read anew each round because
        // that position moves on.
        FindFieldsPM->insertAction(items[items.size() - 2], entry);
    }
    const int field = Settings::Contacts::FindField;
    const QList<QAction*> items = FindFieldsPM->actions();
    if (field > 0) {
        for (QAction* a : items)
            if (a->isCheckable()) a->setChecked(a->property("HelpContext").toInt() == field);
    } else {
        QAction* checked = ContFindEntry(FindFieldsPM, field);
        for (QAction* a : items)
            if (a->isCheckable()) a->setChecked(a == checked);
    }
}

void TContactsForm::FindPopupClick(QAction* Item) {
    const int position = int(FindFieldsPM->actions().indexOf(Item));
    if (position < 0) return;
    // The position gives the number first: MenuItem1 at 2 gives 0. A column entry then replaces it
    // by its field id, while MenuItem1's negative tag leaves the 0 in place.
    Settings::Contacts::FindField = 2 - position;
    if (TagOf(Item) >= 0) {
        const qsizetype column = TagOf(Item);
        if (column < FContView->Fields().Count()) Settings::Contacts::FindField = FContView->Fields().Get(column)->idField();
    }
    UpdateFindPrompt();
    if (!FindCB->text().isEmpty()) LoadContacts(QString(), false);
}

void TContactsForm::UpdateFindPrompt() {
    // A field no longer among the view's, or a missing menu position, reads as 0.
    int field = Settings::Contacts::FindField;
    if (field > 0 && FContView->Fields().IndexOfField(field) < 0) Settings::Contacts::FindField = field = 0;
    QString prompt = GetLangStr(209) + u' ';
    if (field > 0) {
        prompt += FContView->GetFieldName(field);
    } else {
        QAction* entry = ContFindEntry(FindFieldsPM, field);
        if (!entry || entry->property("HelpContext").toInt() <= 0) {
            // MenuItem1 has no HelpContext and a negative tag, so its setting is left alone here.
            if (!entry || TagOf(entry) >= 0) Settings::Contacts::FindField = field = 0;
            prompt += GetLangStr(208);
        } else {
            const qsizetype column = TagOf(entry);
            prompt += column >= 0 && column < FContView->Fields().Count()
                          ? FContView->GetFieldName(FContView->Fields().Get(column)->idField())
                          : GetLangStr(208);
        }
    }
    if (const TShortCut sc = GetShortCut(701, true); sc != 0)
        prompt += QStringLiteral("  <") + ShortCutToKeySequence(sc).toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(prompt);
    FindCB->SetButtonHintText(GetLangStr(8569));
}

void TContactsForm::UpdateCountDisplay() {
    const int shown = GetListContactCount();
    SetFindResultLabel(FindLbl, FindCB->text(), shown, FLoading);
    const QPalette current = FindCB->palette();
    QPalette palette = current;
    // Red marks a term that found nothing; blanks alone do not count as a term.
    palette.setColor(QPalette::Text, shown == 0 && !FindCB->text().trimmed().isEmpty()
                                         ? QColor(Qt::red)
                                         : QApplication::palette().color(QPalette::Text));
    // The same colour set the same way already: setting it again would
    // only resolve the palette anew.
    if (!(palette == current && palette.resolveMask() == current.resolveMask())) FindCB->setPalette(palette);
    QString text;
    if (Settings::Statusbar::ItemsInViewShow) text = Format(GetLangStr(244), {shown});
    const qsizetype selected = ContactsVT->selectionModel()->selectedRows().size();
    if (Settings::Statusbar::SelectedInViewShow && selected > 1)
        text += QStringLiteral("      ") + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
    // With the item count switched off the text would begin with the spacing put before the
    // selected count.
    text = text.trimmed();
    // The text is kept on the form even while another module is active; the status panel is
    // written only for the active form.
    setProperty("StatusText", text);
    if (auto* main = ShellMainWindow(); main && main->ActiveForm() == this)
        if (QLabel* panel = main->StatusPanel(1)) {
            panel->setText(text);
            main->StatusBar1Resize(nullptr);
        }
}
