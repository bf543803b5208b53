// The notes window's commands on notes it does not open: the formatting of
// stored titles (bold, italic, underline, font and background colour), the
// icon, the properties window, the reminder of the focused note, the PDF
// preview switch and the conversion of notes into events and to-dos.
#include "modules/notes/NotesFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/NoteTitleFormat.h"
#include "core/items/Reminder.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/InfoDlg.h"
#include "modules/frames/PropertiesDlg.h"
#include "modules/frames/RemBeforeDlg.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include "core/utils/UserPrompts.h"
#include <QTreeView>

// ---- Title formatting ------------------------------------------------------------------------

void TNotesForm::SetNotesTitleFormat(TDB& DB, const QString& IDs, int Kind, int Value) {
    // Kind is cast to the enum below, so numbers outside its range are dropped first.
    if (Kind < 0 || Kind > int(TNoteTitleFormat::ntfBackColor)) return;
    FormatNoteTitles(DB, IDs, TNoteTitleFormat(Kind), Value);
}

// The common path of the font style and colour commands. Kind is the number of a TNoteTitleFormat
// value: 0 to 2 come from the style entries, 3 from the font colour and 4 from the background, so
// the order of that enum must not change.
void TNotesForm::ApplyTitleFormat(int Kind, int Value) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    // Text still being edited is stored first, because the formatting works on the titles in the
    // database.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Only the notes the user may change, on a local database as on a server.
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    // The undo entry must be taken before the change, while the notes still have their old titles.
    if (NotesUndoStack) NotesUndoStack->AddItems(ids, FView->Notes(), TItemAction::iaModify);
    try {
        SetNotesTitleFormat(*db, ids, Kind, Value);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TNotesForm::FormatFontSMIPopup() {
    // The checks show the focused note's title alone, although a click formats the whole
    // selection. Without a focused note the title is empty and nothing is checked.
    TNote* note = FocusedNote();
    const QString title = note ? note->TitleHTML().toLower() : QString();
    const char* marks[] = {"<b>", "<i>", "<u>"};
    for (int k = 0; k < FontStyleItems.size() && k < 3; ++k)
        FontStyleItems[k]->setChecked(title.contains(QLatin1String(marks[k])));
}

void TNotesForm::FontStyleMIClick(int Kind) {
    if (Kind < 0 || Kind > 2) return;
    // The entry's check as the menu showed it (a click has flipped it).
    const bool wasChecked = !FontStyleItems[Kind]->isChecked();
    // All selected notes get the same value, whatever each had before. If the focused title is
    // bold, the entry was shown checked, so the value is 0 and bold is removed from all of them.
    ApplyTitleFormat(Kind, wasChecked ? 0 : 1);
}

void TNotesForm::FontColorMIPopup() {
    FillColorMenu(
        FontColorMI, [this](QAction* Item) { SetFontColor(MenuItemData(Item).Tag); }, clWindowText, clWindowText,
        QString());
}

void TNotesForm::FontBackColorMIPopup() {
    FillColorMenu(
        FontBackColorMI, [this](QAction* Item) { SetBackColor(MenuItemData(Item).Tag); }, clNone, clNone, QString());
}

void TNotesForm::SetFontColor(qint64 Color) {
    // -1 asks for the colour dialog. Cancelling it leaves the titles as they are.
    if (Color == -1) {
        TColor chosen = clWindowText;
        if (!ExecuteColorDialog(this, chosen)) return;
        Color = qint64(chosen);
    }
    ApplyTitleFormat(3, int(ColorToRGB(TColor(Color))));
}

void TNotesForm::SetBackColor(qint64 Color) {
    if (Color == -1) {
        TColor chosen = clWindow;
        if (!ExecuteColorDialog(this, chosen)) return;
        Color = qint64(chosen);
    }
    // No colour stays no colour: it removes the background.
    ApplyTitleFormat(4, Color == clNone ? int(clNone) : int(ColorToRGB(TColor(Color))));
}

// ---- Icon and properties ------------------------------------------------------------------

void TNotesForm::PickIconExecute() {
    // The focused note supplies the icon the dialog starts with. The choice comes back in the same
    // variable and goes to SetSelectedIcons.
    TNote* focused = FocusedNote();
    if (!focused) return;
    int icon = focused->IconIndex();
    if (!SelectIcon(MainImageList(TMainImageList::NotesIL), *FNoteIcons, icon, false, false, false, false)) return;
    SetSelectedIcons(icon);
}

void TNotesForm::PropMIClick() {
    // Pending edits are stored before the dialog opens, so it works on the note as it stands on
    // screen.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    if (TNote* note = FocusedNote()) ShowItemProperties(*note);
}

// ---- Reminder ---------------------------------------------------------------------------------

bool TNotesForm::SetReminderUpdate() const {
    TNote* note = FocusedNote();
    if (!note || SelectedNodeCount() != 1) return false;
    // The editor can still hold the previous note while the tree's focus has moved on. The command
    // waits until both agree.
    if (RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() != note->idItem()) return false;
    return !note->GetReadOnly() && !note->GetStatusReadOnly() && !note->GetNetworkReadOnly();
}

void TNotesForm::SetReminderExecute() {
    // Tested again on execution, because the selection may have changed since the action was last
    // enabled.
    if (!SetReminderUpdate()) return;
    TNote* note = FocusedNote();
    TDateTime time = note->Reminder().Time();
    if (!time.IsEmpty()) {
        const QString line = GetLangStr(4723).replace(QStringLiteral("%s"), DateTimeToStr(time));
        const QString buttons = GetLangStr(4724) + u'|' + GetLangStr(632);
        const int answer = ShowInfoDialog(GetLangStr(4721), GetLangStr(4722), line, buttons, GetLangStr(11));
        // 0 leaves the reminder alone and 2 removes it. Any other answer goes on to the time
        // dialog with the present time filled in.
        if (answer == 0) return;
        if (answer == 2) {
            // Stored with the note's next store.
            note->Reminder().SetTime(TDateTime());
            note->SetModified(true);
            return;
        }
    } else {
        // Date values count days, so 600 seconds over 86400 is ten minutes: at 14:05:30 the dialog
        // proposes 14:15:30.
        time = TDateTime(TDateTime::Now().Value() + 600.0 / 86400.0);
    }
    TDateTime exact = time;
    TDateTime before;
    const bool chosen = SelectReminderTime(this, before, -8588, exact, true);
    // An accepted dialog without an exact time changes nothing either.
    if (!chosen || exact.IsEmpty()) return;
    // Seconds and milliseconds go.
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    exact.DecodeDate(y, m, d);
    exact.DecodeTime(h, n, s, ms);
    // Only the parts down to the minute are encoded, so 14:15:30 is kept as 14:15.
    note->Reminder().SetTime(TDateTime::Encode(y, m, d, h, n));
    note->SetModified(true);
    // Unlike the removal above, a new time is stored at once. The note is shown again only if that
    // succeeded.
    if (!StoreNoteOrShowError(*note)) return;
    ShowNote(true);
}

// ---- Conversion into events and to-dos ----------------------------------------------------------

bool TNotesForm::ConvertToAppointmentUpdate() const {
    // The calendar must be switched on and its hook must be set. CreateTaskFromHook serves the
    // calendar, CreateToDoFromHook the to-do list.
    return ModuleEnabled[miCalendar].load() && bool(CreateTaskFromHook);
}

bool TNotesForm::ConvertToTaskUpdate() const {
    return ModuleEnabled[miToDo].load() && bool(CreateToDoFromHook);
}

void TNotesForm::ConvertToAppointmentExecute() {
    if (ConvertToAppointmentUpdate()) ConvertNotes(false);
}

void TNotesForm::ConvertToTaskExecute() {
    if (ConvertToTaskUpdate()) ConvertNotes(true);
}

void ConvertNotesToItems(TDB& DB, const QString& IDs, bool ToTask, int& Made) {
    // Made is counted through the reference, so the caller still has the number of notes converted
    // if a later one throws.
    Made = 0;
    const TNotesForm::TCreateFromHook& create = ToTask ? TNotesForm::CreateToDoFromHook : TNotesForm::CreateTaskFromHook;
    const QStringList list = IDs.split(u',', Qt::SkipEmptyParts);
    if (!create || list.isEmpty()) return;
    // A list of their own: the pages are read with their formatted text.
    TNoteList notes(DB);
    notes.Load(IDs);
    // Silence depends on the number of ids given, not on how many notes are found: a single note
    // is converted with silent off, several with it on.
    const bool silent = list.size() > 1;
    for (const QString& id : list) {
        auto* note = static_cast<TNote*>(notes.FindItem(id.toLongLong()));
        // An id the list did not load is passed over and not counted.
        if (!note) continue;
        note->LoadTabs(true);
        // A link back to the note; its title is text, never markup.
        const QString title = ItemLinkMarkup(note->GetLink(), note->Title());
        // The note and its attachments belong to the local list, so the hook must not keep these
        // pointers after it returns.
        create(title, note->AllTabsText(), &note->GetAttachments(), note, silent);
        ++Made;
    }
}

QString ConvertedNotesText(int Made) {
    return GetLangStr(1972) + u'\n' + GetLangStr(1973) + u' ' + CountToText(Made, 2);
}

void TNotesForm::ConvertNotes(bool ToTask) {
    TDatabase* db = MainDatabase();
    const TCreateFromHook& create = ToTask ? CreateToDoFromHook : CreateTaskFromHook;
    if (!db || !create) return;
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // Read after the stores above, so the ids describe the selection at the moment of conversion.
    const QString ids = GetSelectedIDs(NotesVT, false, true);
    const qsizetype count = ids.split(u',', Qt::SkipEmptyParts).size();
    if (count == 0) return;
    int made = 0;
    try {
        ConvertNotesToItems(*db, ids, ToTask, made);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // One note gets no summary. For several, the message gives the number made: with three
    // selected and one not found it says two, and after an error it counts those finished before
    // it.
    if (count <= 1) return;
    const QString text = ConvertedNotesText(made);
    ShowMessageBoxOwned(this, text, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TNotesForm::TBXSubmenuItem3Popup() {
    const int selected = SelectedNodeCount();
    const bool any = ConvertToAppointmentUpdate() || ConvertToTaskUpdate();
    // A submenu is shown or hidden through its menuAction, the entry that stands for it in the
    // parent menu.
    ConvertTBSMI->menuAction()->setVisible(any);
    // Conversion is offered for 1 to 20 selected notes. With none or more the submenu stays
    // visible but disabled.
    ConvertTBSMI->menuAction()->setEnabled(selected >= 1 && selected <= 20);
    ConvertToAppointmentAction->setVisible(ConvertToAppointmentUpdate());
    ConvertToTaskAction->setVisible(ConvertToTaskUpdate());
    SetReminderAction->setEnabled(SetReminderUpdate());
    PropMI->setVisible(selected == 1 && FocusedNote());
    ReadOnlyUpdate();
    StickyUpdate();
}

// ---- PDF previews -----------------------------------------------------------------------------

void TNotesForm::ViewShowPDFExecute() {
    // Edits are stored and the PDF frames hidden while the old setting still holds. Only then is
    // it flipped and the note shown again under the new one.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    RichEditFrame1->HidePdfFrames(true);
    Settings::Notes::ShowPDF = !Settings::Notes::ShowPDF;
    ShowNote(true);
    if (Settings::Notes::ShowPDF) RichEditFrame1->TabsTCChange();
    ViewShowPDFUpdate();
}

void TNotesForm::ViewShowPDFUpdate() {
    auto* main = ShellMainWindow();
    // Without a main window there is no active form to compare with, so the window's own
    // visibility decides.
    ViewShowPDFAction->setVisible(main ? main->ActiveForm() == this : isVisible());
    ViewShowPDFAction->setChecked(Settings::Notes::ShowPDF);
}
