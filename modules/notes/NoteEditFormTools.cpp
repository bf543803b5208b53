// The note window's keys and wheel, its find and replace, the status bar,
// the tag commands, quick print and the language change.
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NotesFrm.h"

#include "core/items/Note.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The function-local static is created on first use, and the QPointer turns null by itself once
// the dialog is destroyed. Callers therefore test it on each use and may never hold a dangling
// dialog.
QPointer<TFindDialog>& NoteEdFindDialog() {
    static QPointer<TFindDialog> dialog;
    return dialog;
}

// The spelling check of note windows: one driver for all of them.
TRVHunSpell& NoteEdSpeller() {
    static TRVHunSpell speller;
    return speller;
}

// StatusMode outside 0-2 reads as 0.
int NoteEdStatusMode() {
    const int mode = Settings::Notes::StatusMode;
    return mode >= 0 && mode <= 2 ? mode : 0;
}

} // namespace

TFindDialog* TNoteEditForm::SharedFindDialog() {
    return NoteEdFindDialog();
}

// Handing over the dialog that is already shared keeps it. A different one, or null, first frees
// the old dialog, so at most one is ever held here.
void TNoteEditForm::SetSharedFindDialog(TFindDialog* Dialog) {
    if (NoteEdFindDialog() != Dialog) FreeSharedFindDialog();
    NoteEdFindDialog() = Dialog;
}

void TNoteEditForm::FreeSharedFindDialog() {
    if (TFindDialog* dialog = NoteEdFindDialog()) {
        // The shared pointer is cleared before the dialog is hidden, so code that runs during the
        // hiding already finds no dialog. Deletion waits for the event loop because the call may
        // come from one of the dialog's own handlers.
        NoteEdFindDialog() = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

// ---- keys and wheel ----------------------------------------------------------------------------

bool TNoteEditForm::FormKeyDown(QKeyEvent* Event) {
    const int key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    if (RichEditFrame1->FNote && ctrl && !alt) {
        // On many keyboard layouts plus is Shift and the equals key, so both key codes enlarge the
        // text. Shift is not tested, which lets either way of typing it work.
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            RichEditFrame1->ScaleUp();
            return true;
        }
        if (key == Qt::Key_Minus) {
            RichEditFrame1->ScaleDown();
            return true;
        }
    }
    if (key == Qt::Key_F7 && !ctrl && !alt) {
        SpellCheck();
        return true;
    }
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The result is set before the call, so whatever runs while the window closes already sees
        // it. Escape below keeps the same order with mrCancel.
        FModalResult = mrOk;
        OKBtnClick();
        return true;
    }
    // Only a bare Escape closes the window; together with any modifier the key goes on to the
    // control.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        FModalResult = mrCancel;
        close();
        return true;
    }
    return false;
}

void TNoteEditForm::SpellCheck() {
    // Without a dictionary there is nothing to check against, so the user gets a message and the
    // speller is not touched.
    if (TRichEditFrame::DictionaryCount() == 0) {
        Message(GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The speller is shared and outlives each check, so a cancel left from an earlier run, perhaps
    // in another note window, has to be cleared before the next one starts.
    NoteEdSpeller().FCancelled = false;
    NoteEdSpeller().Check(RichEditFrame1->RichViewEdit, true);
}

bool TNoteEditForm::FormMouseWheel(QWidget* Under, QWheelEvent* Event) {
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    // With the focus in the editor, or the pointer right over its viewport, the turn is left to
    // normal delivery and false is returned. The viewport test also keeps the copy sent below from
    // being forwarded a second time.
    if (!editor || !Under || editor->hasFocus() || Under == editor->viewport()) return false;
    // A turn over the text panel scrolls the text even while the focus is
    // elsewhere in the window.
    const QPointF at = editor->viewport()->mapFromGlobal(Event->globalPosition());
    QWheelEvent copy(at, Event->globalPosition(), Event->pixelDelta(), Event->angleDelta(), Event->buttons(),
                     Event->modifiers(), Event->phase(), Event->inverted(), Event->source());
    // sendEvent delivers before it returns, so a copy on the stack is enough. Accepting the
    // original marks the turn as handled.
    QApplication::sendEvent(editor->viewport(), &copy);
    Event->accept();
    return true;
}

// Returning true swallows the event; each case that only reacts to it breaks out and lets the base
// class and the widget have it too. Key and wheel events are swallowed only when their handler
// reports that it used them.
bool TNoteEditForm::eventFilter(QObject* Watched, QEvent* Event) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    switch (Event->type()) {
    case QEvent::KeyPress:
        // The window sees the keys before its controls.
        if ((Watched == RichEditFrame1->RichViewEdit || Watched == HeaderTEF->RichViewEdit()) &&
            FormKeyDown(static_cast<QKeyEvent*>(Event)))
            return true;
        break;
    case QEvent::Wheel:
        if (widget && RichEditFrame1->RVPanel &&
            (widget == RichEditFrame1->RVPanel || RichEditFrame1->RVPanel->isAncestorOf(widget)) &&
            FormMouseWheel(widget, static_cast<QWheelEvent*>(Event)))
            return true;
        break;
    case QEvent::Resize:
        // Resizing the header lays it out in its unfocused form, while a resize of the bar only
        // refreshes the panels.
        if (Watched == HeaderPan) UpdateHeader(false);
        else if (Watched == StatusBar1) StatusBar1Resize();
        break;
    case QEvent::FocusIn:
        if (Watched == HeaderTEF->RichViewEdit()) UpdateHeader(true);
        break;
    case QEvent::FocusOut:
        if (Watched == HeaderTEF->RichViewEdit()) {
            UpdateHeader(false);
            // Leaving the title field is what writes an edited title to the note object. A blank
            // title is not taken over, so the note keeps its former one, and an equal title is
            // skipped to avoid a needless change.
            if (FNote && !FReadOnly) {
                const QString title = HeaderTEF->GetText();
                if (!title.trimmed().isEmpty() && title != FNote->TitleHTML()) FNote->SetTitleHTML(title);
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only panels 1 and 2 react to the mouse; panel 0 is the stretching filler and has neither
        // click nor hint.
        for (int i = 1; i < 3; ++i)
            if (Watched == StatusPanels[i]) StatusPanelClick(i);
        break;
    case QEvent::MouseMove:
        for (int i = 1; i < 3; ++i)
            if (Watched == StatusPanels[i]) StatusPanelHover(i, QCursor::pos());
        break;
    case QEvent::Leave:
        if (Watched == StatusPanels[1] || Watched == StatusPanels[2]) HideItemHint();
        // The tab buttons are repainted on entering and on leaving, so a look that depends on the
        // pointer follows it both ways.
        if (Watched == MainTabBtn || Watched == AttachmTabBtn || Watched == ReferencesTabBtn) widget->update();
        break;
    case QEvent::Enter:
        if (Watched == MainTabBtn || Watched == AttachmTabBtn || Watched == ReferencesTabBtn) widget->update();
        break;
    default:
        break;
    }
    return TAppWindowForm::eventFilter(Watched, Event);
}

// ---- find and replace --------------------------------------------------------------------------

void TNoteEditForm::FindExecute(bool Replace) {
    // The one dialog of the program, made anew for this window; it searches
    // the open page only, so its scope and options are hidden meanwhile.
    FreeSharedFindDialog();
    auto* dialog = new TFindDialog(this);
    NoteEdFindDialog() = dialog;
    // The handler captures this window, which is why the dialog is made anew here instead of being
    // reused from another window.
    dialog->FOnFind = [this](QObject*) { DoFind(); };
    if (dialog->ScopeGB) dialog->ScopeGB->hide();
    if (dialog->OptionsGB) dialog->OptionsGB->hide();
    dialog->SearchTC->setCurrentIndex(Replace ? 1 : 0);
    dialog->ShowParentModal(false);
    // The pointer is read again instead of using the local variable, because the dialog may have
    // been freed or replaced while it was shown. The two groups reappear only on a dialog that
    // still exists.
    if (TFindDialog* still = NoteEdFindDialog()) {
        if (still->ScopeGB) still->ScopeGB->show();
        if (still->OptionsGB) still->OptionsGB->show();
    }
}

// Repeats the search with whatever the dialog's fields hold now. With no dialog alive there is no
// search text, so nothing happens.
void TNoteEditForm::FindNextExecute() {
    if (NoteEdFindDialog()) DoFind();
}

// Serves find, single replace and replace all, chosen by FFindMethod. The texts and options are
// read from the dialog at each call, so edits made between two searches count at once. An empty
// search text ends the call without a message.
void TNoteEditForm::DoFind() {
    TFindDialog* dialog = NoteEdFindDialog();
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    if (!dialog || !editor) return;
    const QString what = dialog->FindCB->currentText();
    if (what.isEmpty()) return;
    const QString with = dialog->ReplaceCB ? dialog->ReplaceCB->currentText() : QString();
    const bool down = dialog->FDown;
    QTextDocument::FindFlags flags;
    if (!down) flags |= QTextDocument::FindBackward;
    if (dialog->MatchCaseCB && dialog->MatchCaseCB->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (dialog->MatchWordCB && dialog->MatchWordCB->isChecked()) flags |= QTextDocument::FindWholeWords;
    QTextDocument* doc = editor->document();
    const bool readOnly = editor->isReadOnly();
    if (dialog->FFindMethod == fmReplaceAll) {
        if (readOnly) return;
        int count = 0;
        QTextCursor edit(doc);
        // The edit block joins all replacements into one undo step, so a single undo takes them
        // all back. Every path after this line has to reach endEditBlock.
        edit.beginEditBlock();
        // From the start; each search goes on after the text just put in,
        // so a replacement that holds the find text ends too.
        QTextCursor hit = doc->find(what, 0, flags & ~QTextDocument::FindBackward);
        // The backward flag is masked out because the loop must move forward even when the dialog
        // searches upwards. Replacing "a" with "aa" in "a a" shows the steps: the first insertion
        // ends at position 2, the next hit starts at 3, and the search from 5 finds nothing,
        // giving "aa aa" and a count of 2.
        while (!hit.isNull()) {
            hit.insertText(with);
            ++count;
            hit = doc->find(what, hit.position(), flags & ~QTextDocument::FindBackward);
        }
        edit.endEditBlock();
        Message(count > 0 ? GetLangStr(512).replace(QStringLiteral("%d"), QString::number(count)) : GetLangStr(411),
                GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Searching from the editor's cursor skips a selected earlier hit in either direction, so
    // repeated calls move on from match to match.
    QTextCursor hit = doc->find(what, editor->textCursor(), flags);
    if (hit.isNull()) {
        // Once more from the start (down) or from the end of the last line (up).
        QTextCursor from(doc);
        if (!down) from.movePosition(QTextCursor::End);
        hit = doc->find(what, from, flags);
    }
    if (hit.isNull()) {
        Message(GetLangStr(411), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A single replace puts the new text over the match just found, not over the previous
    // selection. Afterwards the cursor stands behind the inserted text, whereas a plain find
    // leaves the match selected. In a read-only editor a replace acts as a plain find.
    if (dialog->FFindMethod == fmReplace && !readOnly) hit.insertText(with);
    editor->setTextCursor(hit);
}

void TNoteEditForm::LineNumbersExecute() {
    // After the frame toggled its own pane: the notes module's editor keeps
    // showing its own setting.
    IMainWindow* main = ShellMainWindow();
    if (!main || main->ViewMode() != vmNotes || !TRichEditFrame::NotesModuleFrameHook()) return;
    // The hook yields a function, and calling that gives the module's frame, which may be null.
    // This window's own frame is left out because it has already toggled.
    if (TRichEditFrame* module = TRichEditFrame::NotesModuleFrameHook()(); module && module != RichEditFrame1)
        module->LineNumbersExecute(nullptr);
}

// ---- status bar --------------------------------------------------------------------------------

void TNoteEditForm::UpdateStatusBar(int WordsCount, int SelectedWordsCount) {
    if (!FNotes || !FNote) return;
    const QFontMetrics fm(StatusBar1->font());
    QString words = SelectedWordsCount != 0 ? GetLangStr(519) : GetLangStr(518);
    // The placeholders are filled from left to right, so the selected count must go in first. With
    // 5 of 120 words selected, the first %d becomes 5 and the remaining one 120. Without a
    // selection the text holds just the total.
    if (SelectedWordsCount != 0)
        words.replace(words.indexOf(QLatin1String("%d")), 2, QString::number(SelectedWordsCount));
    words.replace(words.indexOf(QLatin1String("%d")), 2, QString::number(WordsCount));
    StatusPanels[1]->setText(words);
    // The width follows the text plus 21 pixels, so the panel grows and shrinks with the digits
    // and leaves the rest to panel 0.
    StatusPanels[1]->setFixedWidth(fm.horizontalAdvance(words) + 21);
    // The note in the editor frame comes first, as it is the one being shown; the window's own
    // note stands in while the frame has none.
    const TNote* note = RichEditFrame1->FNote ? RichEditFrame1->FNote : FNote;
    const QString changed = DateTimeToStr(note->LastChanged()), created = DateTimeToStr(note->Created());
    QString dates;
    // Mode 0 shows the changed date, 1 the created date and 2 both, separated by six spaces.
    switch (NoteEdStatusMode()) {
    case 1: dates = u' ' + GetLangStr(185) + u' ' + created; break;
    case 2:
        dates = u' ' + GetLangStr(185) + u' ' + created + QString(6, u' ') + GetLangStr(186) + u' ' + changed;
        break;
    default: dates = u' ' + GetLangStr(186) + u' ' + changed; break;
    }
    StatusPanels[2]->setText(dates);
    StatusPanels[2]->setFixedWidth(dates.isEmpty() ? 0 : fm.horizontalAdvance(dates) + 21);
    StatusBar1Resize();
}

void TNoteEditForm::StatusBar1Resize() {
    // Panel 0 takes what the others leave: it is the bar's one stretching
    // panel, so it is never given a width that would widen the window.
    StatusPanels[0]->setMinimumWidth(0);
    StatusBar1->update();
}

void TNoteEditForm::StatusPanelClick(int Panel) {
    if (Panel == 2 && !StatusPanels[2]->text().isEmpty()) {
        // Each click steps through 0, 1, 2 and back to 0. A stored 7 reads as 0 and so becomes 1,
        // which brings an odd value back into range.
        Settings::Notes::StatusMode = (NoteEdStatusMode() + 1) % 3;
        RichEditFrame1->CountWords();
        // Without a counted editor the bar is still brought up to date.
        UpdateStatusBar(RichEditFrame1->FWordsCount, RichEditFrame1->FSelectedWordsCount);
    } else if (Panel == 1) {
        RichEditFrame1->CountWords();
        RichEditFrame1->CountChars();
        // A selection takes precedence over the whole text for the word count. Words and
        // characters are both counted just before, so the message does not show stale numbers.
        const int words =
            RichEditFrame1->FSelectedWordsCount != 0 ? RichEditFrame1->FSelectedWordsCount : RichEditFrame1->FWordsCount;
        Message(WordCountMessage(words, RichEditFrame1->FCharsNoSpaces, RichEditFrame1->FCharsCount), GetLangStr(449),
                MB_OK);
    }
}

void TNoteEditForm::StatusPanelHover(int Panel, const QPoint& Global) {
    // The hint is placed up and to the left of the pointer: a pointer at 400, 700 gives 350, 670.
    const QPoint at = Global - QPoint(50, 30);
    if (Panel == 2 && !StatusPanels[2]->text().isEmpty()) ShowItemHint(at, GetLangStr(526));
    else if (Panel == 1) ShowItemHint(at, GetLangStr(524));
    else HideItemHint();
}

// ---- tags, print, language ---------------------------------------------------------------------

void TNoteEditForm::DelTagClick(const QString& Tag) {
    if (!FNote || FReadOnly) return;
    FNote->RemoveTag(Tag);
    TagsChange();
}

void TNoteEditForm::InputTag(const QString& Tag) {
    if (!FNote || FReadOnly || Tag.isEmpty()) return;
    FNote->AddTag(Tag);
    TagsChange();
}

// Tests the editor frame's read-only state, then leaves the window's own read-only test and the
// empty-name test to InputTag.
void TNoteEditForm::AddTag(const QString& TagName) {
    if (RichEditFrame1->ReadOnly()) return;
    InputTag(TagName);
}

void TNoteEditForm::TagsBtnClick() {
    if (!FNote || FReadOnly) return;
    // The selection in the tag frame is dropped before the tag editor opens, as the edit may
    // remove the very tag that is selected.
    if (TagsFrameNew) TagsFrameNew->ClearSelection();
    if (CallEditItemTags(this, QCursor::pos(), *FNote, false)) TagsChange();
}

void TNoteEditForm::QuickPrintExecute() {
    if (!FNotes || FNotes->Count() == 0 || !FNote) return;
    // The main window gets only the note's id, so the text still in the editor has to be stored
    // first, or the print would lack the latest edits.
    StoreEditor();
    if (IMainWindow* main = ShellMainWindow())
        main->QuickPrint(vmNotes, QString::number(FNote->idItem()), 0, TDateTime(), TDateTime());
}

void TNoteEditForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    MainTabBtn->setText(GetLangStr(417));
    AttachmTabBtn->setText(GetLangStr(2300));
    ReferencesTabBtn->setText(GetLangStr(243));
    OKBtn->setText(GetLangStr(10));
    CancelBtn->setText(GetLangStr(11));
    // The button has two meanings: text 180 for a note that is already deleted, text 13 otherwise.
    DeleteBtn->setText(GetLangStr(FDeleted ? 180 : 13));
    TagsBtn->setText(QString());
    RichEditFrame1->LanguageChanged();
    AttachmFilesFrame1->LanguageChanged();
    if (LinksFrame1) LinksFrame1->PanelLanguageChanged();
    // Comes last because the tab buttons have just received captions of another length.
    UpdateTabButtons();
}
