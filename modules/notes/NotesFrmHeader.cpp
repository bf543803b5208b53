// The notes window's header and the hand-over to the editor: the title
// editor, the page buttons, when the editor stores, the show timers and the
// keyboard focus; and the members that later parts of the window fill.
#include "modules/notes/NotesFrm.h"

#include <QAction>

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/StickyNotes.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

void TNotesForm::HeaderTEFChange() {
    if (!HeaderTEF || !HeaderTEF->RichViewEdit()->hasFocus()) return;
    TNote* note = FocusedNote();
    if (!note || note->GetReadOnly()) return;
    note->SetTitleHTML(HeaderTEF->GetText());
    FHintID = 0;
    NoteRowChanged(*note);
}

void TNotesForm::HeaderTEFEnter() {
    UpdateHeader(true);
}

void TNotesForm::HeaderTEFExit() {
    UpdateHeader(false);
    StoreHeaderTitle();
}

void TNotesForm::StoreHeaderTitle() {
    if (!HeaderTEF) return;
    TNote* note = FocusedNote();
    if (!note || note->GetReadOnly() || note->idItem() != LastShownNoteID) return;
    const QString text = HeaderTEF->GetText();
    // An untitled note keeps its title until one is typed; the title typed
    // is already in the note while the editor has the focus.
    if (text.trimmed().isEmpty()) return;
    if (text != note->TitleHTML()) note->SetTitleHTML(text);
    if (!note->Modified()) return;
    try {
        note->Store(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    NoteRowChanged(*note);
}

bool TNotesForm::HeaderTEFKeyDown(QKeyEvent* Event) {
    const int key = Event->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    StoreHeaderTitle();
    if (RichEditFrame1->RichViewEdit && RichEditFrame1->RichViewEdit->isEnabled() && RichEditFrame1->isVisible())
        RichEditFrame1->RichViewEdit->setFocus(Qt::OtherFocusReason);
    return true;
}

void TNotesForm::HeaderPanResize() {
    UpdateHeader(HeaderTEF && HeaderTEF->RichViewEdit()->hasFocus());
}

void TNotesForm::MainTabBtnClick(int Page) {
    PageControl1->setCurrentIndex(Page);
    UpdateTabButtons();
}

void TNotesForm::PageControl1Change() {
    UpdateTabButtons();
}

void TNotesForm::RichEditFrame1TabsTCChange() {
    RichEditFrame1->TabsTCChange();
    if (FInDestroy || FLoading) return;
    TNote* note = FocusedNote();
    if (note && RichEditFrame1->FNote && note->idItem() == RichEditFrame1->FNote->idItem())
        note->SetSelectedTab(RichEditFrame1->FNote->SelectedTab());
}

void TNotesForm::RichEditFrame1Exit() {
    // Moving between the frame's own controls stores nothing.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (w->objectName() == u"RichEditFrame1") return;
    RichEditFrame1->Store();
}

void TNotesForm::RichEditFrame1ReminderExecute() {
    RichEditFrame1->ReminderExecute();
    RichEditFrame1->Store();
}

void TNotesForm::ConnectEditorReminder() {
    // The editor makes its reminder command with its first note; a reminder
    // set there is stored at once, so that it can ring.
    QAction* reminder = RichEditFrame1->Reminder;
    if (!reminder || reminder->property("StoredByNotes").toBool()) return;
    reminder->setProperty("StoredByNotes", true);
    connect(reminder, &QAction::triggered, this, [this] { RichEditFrame1->Store(); });
}

void TNotesForm::ShowNoteTimerTimer() {
    ShowNoteTimer->stop();
    if (!isVisible()) return;
    ShowNote(true);
    FAnchorToGo = 0;
}

void TNotesForm::HistoryItemClick(int Position) {
    if (Position < 0 || Position >= FHistory.size()) return;
    FHistoryCurrent = Position;
    UpdateNavButtons();
    SelectRecord(FHistory[Position].toLongLong(), QString());
    TrimHistory();
}

void TNotesForm::FocusEditor(qint64 NoteID, bool Clear) {
    if (NoteID != 0) FFocusNoteID = NoteID;
    if (FFocusNoteID == 0) return;
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    const bool canFocus = editor && RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() == FFocusNoteID &&
                          editor->isEnabled() && !editor->isReadOnly() && isVisible();
    if (canFocus) {
        FFocusNoteID = 0;
        editor->setFocus(Qt::OtherFocusReason);
    } else if (Clear) {
        FFocusNoteID = 0;
    }
}

// ---- Members that later parts of the window fill -----------------------------------------

void TNotesForm::RefreshStickyNotes() {
    // The sticky windows follow the pinned state the notes just got.
    ::RefreshStickyNotes(false);
}

void TNotesForm::ReloadAllNotes() {
    FNotesModel->Clear();
    FView->Notes().LoadAll();
    FFindMissID = 0;
    FFindMissText.clear();
    FNoPages.clear();
}
