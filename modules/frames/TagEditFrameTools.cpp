// The rich-text field's tools: search highlights and their removal, find
// and replace, file drops to the attachment views, live spelling with its
// menus, and canned responses.

#include "modules/frames/TagEditFrame.h"

#include "core/db/schema/Database.h"
#include "core/items/Template.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/LanguageNames.h"
#include "core/utils/TagsList.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/DropForm.h"
#include "modules/frames/HtmlImport.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/FontToCSS.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/MessageBoxes.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFont>
#include <QGroupBox>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Gives the local paths carried by a drag. Links to web pages are dropped, so a drag of one page
// link and one file yields one entry. The drag handlers here take an empty result to mean "not a
// file drag" and leave the event to others.
QStringList TagEditToolsFiles(const QMimeData* Data) {
    QStringList Files;
    if (!Data || !Data->hasUrls()) return Files;
    for (const QUrl& U : Data->urls())
        if (U.isLocalFile()) Files << U.toLocalFile();
    return Files;
}

// Scales a length given for 96 dpi to the logical dpi of the widget's screen: 140 becomes 175 at
// 120 dpi. A widget without a screen gets the length unchanged.
int TagEditToolsScaled(const QWidget* W, int Pixels) {
    const qreal Dpi = W->screen() ? W->screen()->logicalDotsPerInch() : 96.0;
    return qRound(Pixels * Dpi / 96.0);
}

} // namespace

// --- search highlights ------------------------------------------------------------------

void TTagEditFrame::HighlightFoundWords() {
    // Marks each occurrence of the search words and scrolls to the topmost one. All style changes
    // go into one undo group, because RemoveHighlights takes them back with a single undo.
    if (FTextToFind.isEmpty()) return;
    QTextDocument* Doc = FEditor->document();
    // Restyling counts as an edit for the document, so the modified flag is kept here and put back
    // at the end. Otherwise merely viewing search results would mark the text as changed.
    const bool Modified = FEditor->Modified();
    const QTextCursor Saved = FEditor->textCursor();
    FEditor->setUpdatesEnabled(false);
    FEditor->BeginUndoGroup(rvutStyle);
    // Smallest top of a matching block, in document coordinates; -1 means that nothing was found
    // and the view must not scroll.
    int Highest = -1;
    for (const QString& Word : FTextToFind) {
        bool First = true;
        QTextCursor Found = Doc->find(Word, 0);
        while (!Found.isNull() && Found.hasSelection()) {
            // The search runs downwards, so the first hit of a word is also its highest and later
            // hits need no layout query. With first hits at 300 for one word and 120 for another,
            // the view scrolls to 120.
            if (First) {
                FMarked = true;
                const int Top = int(FEditor->document()->documentLayout()->blockBoundingRect(Found.block()).top());
                if (Highest < 0 || Top < Highest) Highest = Top;
                First = false;
            }
            // Changing the style leaves the text length alone, so this end stays valid as the next
            // starting point and the loop moves on past each match.
            const int End = Found.selectionEnd();
            FEditor->setTextCursor(Found);
            FEditor->ApplyStyleConversion(tefcHighlight);
            Found = Doc->find(Word, End);
        }
    }
    FEditor->EndUndoGroup();
    // The loop moved the editor's own cursor from match to match; the user's caret and selection
    // come back here, before painting is switched on again.
    FEditor->setTextCursor(Saved);
    FEditor->SetModified(Modified);
    FEditor->setUpdatesEnabled(true);
    if (Highest >= 0) {
        QScrollBar* S = FEditor->verticalScrollBar();
        S->setValue(Highest);
    }
}

// Takes the highlighting back through the undo history while selection, scroll position, modified
// flag and focus stay as they were.
void TTagEditFrame::RemoveHighlights() {
    // Without this guard a second call, or a call with nothing highlighted, would undo a step of
    // the user's own editing.
    if (!FMarked) return;
    FMarked = false;
    QWidget* Focused = QApplication::focusWidget();
    const bool Modified = FEditor->Modified();
    int Anchor = 0, Caret = 0;
    FEditor->GetSelection(Anchor, Caret);
    const int Scroll = FEditor->verticalScrollBar()->value();
    // The highlighting is the last step of the history since the load.
    if (FEditor->document()->isUndoAvailable()) FEditor->document()->undo();
    // The undone highlighting now sits on the redo stack; clearing it keeps a later redo from
    // bringing the marks back.
    FEditor->document()->clearUndoRedoStacks(QTextDocument::RedoStack);
    FEditor->RVData().DeleteUnusedStyles(true, false, false);
    FEditor->SetSelection(Anchor, Caret);
    FEditor->verticalScrollBar()->setValue(Scroll);
    FEditor->SetModified(Modified);
    // Focus is handed back only if the steps above moved it, so that a user typing elsewhere is
    // not interrupted.
    if (Focused && Focused != QApplication::focusWidget()) Focused->setFocus();
}

// --- find and replace --------------------------------------------------------------------

void TTagEditFrame::FindExecute() {
    // A new search session has no match yet, so a first press of Replace only searches and does
    // not overwrite whatever happens to be selected.
    FFound = false;
    // The dialog is built once, as a child of this frame, and then reused, so it keeps its state
    // between openings. Its search button comes back through FOnFind to FindDialogFind.
    if (!FFindDialog) {
        FFindDialog = new TFindDialog(this);
        if (FFindDialog->ScopeGB) FFindDialog->ScopeGB->hide();
        if (FFindDialog->OptionsGB) FFindDialog->OptionsGB->hide();
        FFindDialog->resize(FFindDialog->width(), TagEditToolsScaled(this, 140));
        FFindDialog->FOnFind = [this](QObject*) { FindDialogFind(); };
    }
    if (Hooks().ShowFindDialog) Hooks().ShowFindDialog(FFindDialog);
    else FFindDialog->ShowParentModal(false);
}

// Runs one press of the dialog's button: replace everything, or replace the current match if there
// is one and then move to the next. FFound carries the result over to the following press.
void TTagEditFrame::FindDialogFind() {
    if (!FFindDialog) return;
    const QString What = FFindDialog->FindCB->currentText();
    if (What.isEmpty()) return;
    const QString With = FFindDialog->ReplaceCB ? FFindDialog->ReplaceCB->currentText() : QString();
    QTextDocument::FindFlags Flags;
    if (FFindDialog->MatchCaseCB && FFindDialog->MatchCaseCB->isChecked()) Flags |= QTextDocument::FindCaseSensitively;
    if (FFindDialog->MatchWordCB && FFindDialog->MatchWordCB->isChecked()) Flags |= QTextDocument::FindWholeWords;
    const bool Down = FFindDialog->FDown;
    if (!Down) Flags |= QTextDocument::FindBackward;
    QTextDocument* Doc = FEditor->document();
    auto Message = [this](const QString& Text) {
        if (Hooks().Message) Hooks().Message(this, Text, GetLangStr(83));
        else ExecMessageBox(this, Text, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    };
    if (FFindDialog->FFindMethod == fmReplaceAll) {
        int Count = 0;
        FEditor->BeginUndoGroup(rvutInsert);
        // Replacing everything goes from the top down whatever direction is chosen, hence the
        // backward flag is masked out.
        QTextCursor Found = Doc->find(What, 0, Flags & ~QTextDocument::FindBackward);
        while (!Found.isNull() && Found.hasSelection()) {
            Found.insertText(With);
            ++Count;
            // The search resumes behind the inserted text, so a replacement that contains the
            // search text is not matched again. Replacing "a" with "aa" turns "aba" into "aabaa"
            // and ends with a count of 2.
            Found = Doc->find(What, Found.position(), Flags & ~QTextDocument::FindBackward);
        }
        FEditor->EndUndoGroup();
        FFound = Count > 0;
        Message(Count > 0 ? GetLangStr(512).replace(QStringLiteral("%d"), QString::number(Count)) : GetLangStr(411));
        return;
    }
    QTextCursor C = FEditor->textCursor();
    // Only a selection left by a successful search is replaced; afterwards the code falls through
    // and looks for the next match.
    if (FFound && FFindDialog->FFindMethod == fmReplace && C.hasSelection()) {
        C.insertText(With);
        // After the insertion the caret stands behind the new text. Going up, it is set back to
        // the front of it, or the backward search would meet the replacement itself. With a
        // 3-letter replacement ending at 13, the search starts from 10.
        if (!Down) C.setPosition(C.position() - int(With.size()));
        FEditor->setTextCursor(C);
    }
    // Given a cursor with a selection, Qt searches on from beyond that selection in the chosen
    // direction, so repeated presses walk through the matches.
    QTextCursor Found = Doc->find(What, C, Flags);
    if (Found.isNull()) {
        // Once around: from the start going down, from the end going up.
        QTextCursor From(Doc);
        if (!Down) From.movePosition(QTextCursor::End);
        Found = Doc->find(What, From, Flags);
    }
    FFound = !Found.isNull();
    if (FFound) FEditor->setTextCursor(Found);
    else Message(GetLangStr(411));
}

// --- drops -------------------------------------------------------------------------------

bool TTagEditFrame::RichViewEditOleDragEnter(const QMimeData* Data) {
    const QStringList Files = TagEditToolsFiles(Data);
    if (Files.isEmpty()) return false;
    PlaceOverlays();
    return true;
}

// Lays the drop areas over the visible part of the editor, in this frame's coordinates. When only
// internet links are allowed, a single area for attaching fills the space and the link area is not
// shown.
void TTagEditFrame::PlaceOverlays() {
    const QRect Client = FEditor->viewport()->rect();
    const QPoint Origin = FEditor->viewport()->mapTo(this, QPoint(0, 0));
    const int Left = Origin.x() + 20, Width = qMax(0, Client.width() - 40);
    const int S20 = TagEditToolsScaled(this, 20), S40 = TagEditToolsScaled(this, 40), S60 = TagEditToolsScaled(this, 60);
    if (OnlyInternetLink) {
        FDropAttachForm->ShowInBounds(Left, Origin.y() + S20, Width, qMax(0, Client.height() - 2 * S20));
        FDropAttachForm->CheckMouse();
        return;
    }
    // The 60 units are three gaps of 20: above, between and below. At 96 dpi and a height of 360,
    // each area is 150 high; the first spans 20 to 170 and the second 190 to 340.
    const int H = qMax(0, (Client.height() - S60) / 2);
    FDropAttachForm->ShowInBounds(Left, Origin.y() + S20, Width, H);
    FDropLinkForm->ShowInBounds(Left, Origin.y() + S40 + H, Width, H);
    FDropAttachForm->CheckMouse();
    FDropLinkForm->CheckMouse();
}

// With UnlessInside set, nothing is hidden while the mouse is still over the frame. Moving from
// the text onto a drop area also makes the editor report a leave, and hiding then would pull the
// area away from under the mouse.
void TTagEditFrame::HideOverlays(bool UnlessInside) {
    if (UnlessInside && rect().contains(mapFromGlobal(QCursor::pos()))) return;
    FDropAttachForm->HideOverlay();
    FDropLinkForm->HideOverlay();
}

TTagEditDropForm::TTagEditDropForm(TTagEditFrame* Frame, int Mode) : TDropForm(Frame, Mode), FFrame(Frame) {}

void TTagEditDropForm::dragEnterEvent(QDragEnterEvent* Event) {
    if (TagEditToolsFiles(Event->mimeData()).isEmpty()) return;
    CheckMouse();
    Event->acceptProposedAction();
}

void TTagEditDropForm::dragMoveEvent(QDragMoveEvent* Event) {
    if (TagEditToolsFiles(Event->mimeData()).isEmpty()) return;
    CheckMouse();
    Event->acceptProposedAction();
}

void TTagEditDropForm::dropEvent(QDropEvent* Event) {
    const QStringList Files = TagEditToolsFiles(Event->mimeData());
    if (Files.isEmpty()) return;
    Event->acceptProposedAction();
    // The form passes itself along, since the frame decides between attaching and linking by which
    // form received the drop.
    FFrame->DropOnOverlay(this, Files);
}

void TTagEditFrame::RegisterDropTargets() {
    // Every load registers the overlays again.
    FDropAttachForm->setAcceptDrops(true);
    FDropLinkForm->setAcceptDrops(true);
}

// Turns the receiving form into the two drop flags that DropFiles reads. In internet-link mode the
// result is attaching, whichever form it was.
void TTagEditFrame::DropOnOverlay(TDropForm* Overlay, const QStringList& Files) {
    FDropAttachment = OnlyInternetLink || Overlay == FDropAttachForm;
    FDropLink = !OnlyInternetLink && Overlay == FDropLinkForm;
    HideOverlays(false);
    DropFiles(Files);
}

void TTagRichViewEdit::dragEnterEvent(QDragEnterEvent* Event) {
    if (FFrame->RichViewEditOleDragEnter(Event->mimeData())) {
        Event->acceptProposedAction();
        return;
    }
    TRichViewEdit::dragEnterEvent(Event);
}

// Both drop areas are told of each move here too, because these events reach the editor, not the
// forms; dropEvent later relies on their FActive.
void TTagRichViewEdit::dragMoveEvent(QDragMoveEvent* Event) {
    if (!TagEditToolsFiles(Event->mimeData()).isEmpty()) {
        FFrame->FDropAttachForm->CheckMouse();
        FFrame->FDropLinkForm->CheckMouse();
        Event->acceptProposedAction();
        return;
    }
    TRichViewEdit::dragMoveEvent(Event);
}

void TTagRichViewEdit::dragLeaveEvent(QDragLeaveEvent* Event) {
    FFrame->FDropAttachForm->CheckMouse();
    FFrame->FDropLinkForm->CheckMouse();
    FFrame->HideOverlays(true);
    TRichViewEdit::dragLeaveEvent(Event);
}

void TTagRichViewEdit::dropEvent(QDropEvent* Event) {
    TTagEditFrame* F = FFrame;
    // The active area is read before the areas are hidden. If neither is active both flags stay
    // false, and the attachment view chooses what to do with the files.
    F->FDropAttachment = F->OnlyInternetLink || F->FDropAttachForm->FActive;
    F->FDropLink = !F->OnlyInternetLink && F->FDropLinkForm->FActive;
    F->HideOverlays(false);
    const QStringList Files = TagEditToolsFiles(Event->mimeData());
    if (!Files.isEmpty()) {
        // Files never enter the text.
        Event->acceptProposedAction();
        F->DropFiles(Files);
        return;
    }
    TRichViewEdit::dropEvent(Event);
}

// Finds the attachment view that takes the files: first the forced one, then a visible tile view
// beside this frame, then whatever the nearest ancestor offers. Without a view the files are not
// added.
void TTagEditFrame::DropFiles(const QStringList& Files) {
    if (Files.isEmpty()) return;
    TAttachmentsFrame* View = ForcedAttachmentFrame();
    if (!View && parentWidget())
        for (QObject* O : parentWidget()->children())
            if (auto* Tiles = dynamic_cast<TAttachmFrame2*>(O); Tiles && Tiles->isVisible()) {
                View = Tiles;
                break;
            }
    for (QWidget* W = parentWidget(); !View && W; W = W->parentWidget()) View = AttachmentsDropTarget(W);
    if (!View) return;
    // Attaching wins over linking if both flags are set. They hold for one drop only, so they are
    // cleared before the view is called.
    const int Mode = FDropAttachment ? tefDropAttach : FDropLink ? tefDropLink : tefDropViewDecides;
    FDropAttachment = FDropLink = false;
    View->AddFiles(Files, Mode, true);
}

// --- spelling ------------------------------------------------------------------------------

void TTagEditFrame::SetLiveSpelling(bool Value) {
    if (Value == FLiveSpelling) return;
    FLiveSpelling = Value;
    if (Value) RestartLiveSpelling();
    else FEditor->ClearLiveSpelling();
}

void TTagEditFrame::RestartLiveSpelling() {
    // Words shorter than two characters pass unchecked, so single letters and initials are not
    // marked.
    FEditor->OnSpellingCheckWord = [](const QString& Word) {
        return Word.size() < 2 || GetSpell().Spell(Word);
    };
    FEditor->StartLiveSpelling();
}

// Reached through the posted event, after a dictionary or the ignore list has changed; existing
// marks may be outdated, so the text is checked anew.
void TTagEditFrame::WMSpellDictChanged() {
    FEditor->viewport()->update();
    if (FLiveSpelling) RestartLiveSpelling();
}

namespace {

// The open fields, for the dictionary change message.
QList<QPointer<TTagEditFrame>>& TagEditToolsFrames() {
    static QList<QPointer<TTagEditFrame>> Frames;
    return Frames;
}

// The field whose spelling dialog runs.
QPointer<TTagEditFrame>& TagEditToolsChecked() {
    static QPointer<TTagEditFrame> Frame;
    return Frame;
}

} // namespace

TRVHunSpell& TTagEditFrame::SpellDriver() {
    // One driver for the whole program; its action hook acts on the field
    // being checked.
    static TRVHunSpell* Driver = [] {
        auto* D = new TRVHunSpell;
        D->FOnSpellFormAction = [](TRVHunSpell*, const QString&, const QString&, TRVHunSpellFormAction Action) {
            TTagEditFrame* F = TagEditToolsChecked();
            // The dialog puts the word into its list after telling of it: the
            // marks are checked again once it has.
            if (F && F->LiveSpelling() && (Action == rvhsIgnoreAll || Action == rvhsAdd))
                QTimer::singleShot(0, F, [F] {
                    if (F->LiveSpelling()) F->RestartLiveSpelling();
                });
        };
        return D;
    }();
    return *Driver;
}

void TTagEditFrame::RegisterOpenFrame(TTagEditFrame* Frame, bool Open) {
    QList<QPointer<TTagEditFrame>>& L = TagEditToolsFrames();
    // Closed fields and an earlier entry for the same field go first. Registering twice thus
    // leaves one entry, and each change reaches a field once.
    L.removeIf([Frame](const QPointer<TTagEditFrame>& P) { return !P || P == Frame; });
    if (Open) L << Frame;
}

// Tells the open fields that spelling data changed. The events are posted, not sent, so each field
// rechecks from the event loop, after the caller has finished; Qt owns and deletes the events.
void TTagEditFrame::PostSpellDictChanged() {
    NotifySpellChanged();
    for (const QPointer<TTagEditFrame>& F : TagEditToolsFrames())
        if (F) QCoreApplication::postEvent(F, new QEvent(SpellChangedEvent));
}

bool TTagEditFrame::SpellCheck() {
    TRVHunSpell& D = SpellDriver();
    // The shared driver's hook finds the field through this pointer, so it must be set before the
    // check starts and cleared once it ends.
    TagEditToolsChecked() = this;
    // The driver outlives each check, so a cancel from the previous run has to be reset or it
    // would be reported for this one.
    D.FCancelled = false;
    D.Check(FEditor, true);
    TagEditToolsChecked() = nullptr;
    return !D.FCancelled;
}

void TTagEditFrame::AddToDictExecute() {
    // FMisWord is set by FillSpellingMenu when the menu opens; empty means the caret was not in a
    // misspelled word.
    if (FMisWord.isEmpty()) return;
    {
        // The lock covers only the change to the shared speller; the block ends before the other
        // fields are notified.
        std::lock_guard<std::recursive_mutex> L(SpellLock());
        GetSpell().CustomDict().Add(FMisWord);
        GetSpell().FCustomDictChanged = true;
    }
    PostSpellDictChanged();
}

void TTagEditFrame::IgnoreWordExecute() {
    if (FMisWord.isEmpty()) return;
    {
        std::lock_guard<std::recursive_mutex> L(SpellLock());
        GetSpell().FIgnore.Add(FMisWord);
    }
    PostSpellDictChanged();
}

void TTagEditFrame::AllActiveDictExecute() {
    // The state must be read before it is switched off. Off and on again makes the field recheck
    // with the new dictionaries, and a field without live spelling stays without it.
    const bool Live = FLiveSpelling;
    SetLiveSpelling(false);
    // The setting lists the languages switched off, so an empty list means that all are in use.
    Settings::Options::SpellNotActiveDict.Set(QString());
    TDictionaries& D = GetSpell().Dictionaries();
    for (int i = 0; i < D.Count(); ++i)
        if (D.Get(i)) D.Get(i)->SetActive(true);
    SetLiveSpelling(Live);
    PostSpellDictChanged();
}

bool TTagEditFrame::event(QEvent* Event) {
    if (Event->type() == SpellChangedEvent) {
        WMSpellDictChanged();
        return true;
    }
    return TTagEditFrameBase::event(Event);
}

// Rebuilds the spelling part of the context menu for the word at the caret. It also sets FMisWord,
// on which the add and ignore commands depend.
void TTagEditFrame::FillSpellingMenu() {
    // Suggestions of the last opening go first.
    for (QAction* A : EditPM->actions())
        if (A->property("Suggestion").toBool()) {
            EditPM->removeAction(A);
            A->deleteLater();
        }
    // Cleared first, so that with live spelling off, where the next test stops early, no word from
    // an earlier opening can be added or ignored.
    FMisWord.clear();
    const bool OnWord = FLiveSpelling && FEditor->IsCaretInMisspelledWord(&FMisWord);
    AddToDictMI->setVisible(OnWord);
    IgnoreWordMI->setVisible(OnWord);
    // Choosing among dictionaries makes sense only with at least two of them.
    SpellCheckSMI->menuAction()->setVisible(FLiveSpelling && GetSpell().Dictionaries().Count() > 1);
    if (!OnWord) return;
    QStringList Suggestions;
    GetSpell().Dictionaries().Suggest(FMisWord, Suggestions);
    // Taken after the old suggestions are gone, so it is the first fixed entry. Inserting each
    // suggestion before it keeps their order and puts them at the top.
    QAction* Before = EditPM->actions().value(0);
    for (const QString& S : Suggestions) {
        auto* A = new QAction(S, EditPM);
        QFont F = A->font();
        F.setBold(true);
        A->setFont(F);
        A->setProperty("Suggestion", true);
        connect(A, &QAction::triggered, this, [this, S] {
            QTextCursor C = FEditor->textCursor();
            const QTextBlock B = C.block();
            const QString T = B.text();
            // The word is found again at the time of the click, by widening from the caret over
            // letters and digits. In "a teh b" with the caret at 3, Start goes back to 2 and End
            // forward to 5, so "teh" is selected and replaced.
            int Start = C.position() - B.position(), End = Start;
            while (Start > 0 && T.at(Start - 1).isLetterOrNumber()) --Start;
            while (End < T.size() && T.at(End).isLetterOrNumber()) ++End;
            C.setPosition(B.position() + Start);
            C.setPosition(B.position() + End, QTextCursor::KeepAnchor);
            C.insertText(S);
        });
        EditPM->insertAction(Before, A);
    }
}

// Rebuilds the list of dictionaries above the fixed entries. Generated entries are recognised by
// their "Dictionary" property, which also holds the language code.
void TTagEditFrame::FillDictionariesMenu() {
    const QList<QAction*> Items = SpellCheckSMI->actions();
    for (QAction* A : Items)
        if (A->property("Dictionary").isValid()) {
            SpellCheckSMI->removeAction(A);
            A->deleteLater();
        }
    TDictionaries& D = GetSpell().Dictionaries();
    const QStringList NotActive = Settings::Options::SpellNotActiveDict.Get().split(u',', Qt::SkipEmptyParts);
    QAction* Before = SpellCheckSMI->actions().value(0);
    // Stays true only while each listed dictionary is checked; the "all" entry is then checked and
    // disabled, as it would have nothing to do.
    bool All = true;
    for (int i = 0; i < D.Count(); ++i) {
        TDictionary* Dict = D.Get(i);
        if (!Dict) continue;
        const QString Lang = Dict->Language();
        auto* A = new QAction(LanguageCodeToName(Lang), SpellCheckSMI);
        A->setCheckable(true);
        A->setChecked(Dict->Active() || !NotActive.contains(Lang));
        A->setProperty("Dictionary", Lang);
        All = All && A->isChecked();
        // The language code is captured rather than the dictionary pointer, and the dictionary is
        // looked up again at the click; an index below zero means it is no longer there.
        connect(A, &QAction::triggered, this, [this, Lang](bool On) {
            const bool Live = FLiveSpelling;
            SetLiveSpelling(false);
            QStringList List = Settings::Options::SpellNotActiveDict.Get().split(u',', Qt::SkipEmptyParts);
            // Removing the code before possibly adding it keeps the list free of duplicates. With
            // "de,fr" stored, switching off "de" gives "fr,de" and switching it on gives "fr".
            List.removeAll(Lang);
            if (!On) List << Lang;
            Settings::Options::SpellNotActiveDict.Set(List.join(u','));
            TDictionaries& Ds = GetSpell().Dictionaries();
            const int k = Ds.IndexOfDictionary(Lang);
            if (k >= 0 && Ds.Get(k)) Ds.Get(k)->SetActive(On);
            SetLiveSpelling(Live);
        });
        SpellCheckSMI->insertAction(Before, A);
    }
    AllActiveDictMI->setChecked(All);
    AllActiveDictMI->setEnabled(!All);
    SpellSettMI->setVisible(HasOptionsDialog());
}

// --- the context menu ------------------------------------------------------------------------

void TTagEditFrame::PrepareEditPM() {
    UpdateActions();
    FillSpellingMenu();
    QString Target;
    TRVItem It;
    const int Pos = FEditor->textCursor().position();
    // A caret right behind the last letter of a link still counts as on it, so the position before
    // is tried too. In that case It holds the item found there, which is used below.
    const bool OverLink = (FEditor->ItemAtPosition(Pos, It) && It.Kind == rvikText && !It.Tag.isEmpty()) ||
                          (Pos > 0 && FEditor->ItemAtPosition(Pos - 1, It) && It.Kind == rvikText && !It.Tag.isEmpty());
    Hyperlink->setText(GetLangStr(OverLink ? tefEditHyperlink : tefHyperlink));
    FollowLinkMI->setVisible(OverLink);
    bool Removable = false;
    if (OverLink) {
        const QString Text = ItemText(It);
        // Removal is offered only when the visible text differs from an address; a link whose text
        // is itself a URL or e-mail address does not get the command.
        Removable = !IsURL(Text, InclSimple) && !IsPlainEmail(Text);
    }
    RemoveLinkMI->setVisible(Removable);
    // Canned responses are tied to the field with this object name, so renaming that widget would
    // make the submenu disappear.
    CannedRespSMI->menuAction()->setVisible(objectName() == QLatin1String("QREditEd"));
    SaveAsResponse->setVisible(HasCannedRespDialog());
    ManageCannedResponses->setVisible(HasCannedRespDialog());
}

// --- canned responses ----------------------------------------------------------------------

void TTagEditFrame::CannedRespSMIPopup(QMenu* Menu) {
    QList<QAction*> Items = Menu->actions();
    // The last three entries are fixed and stay; everything before them was generated earlier. Of
    // five entries, indexes 0 and 1 go. A further fixed entry would need this number raised, or
    // the first fixed one would be deleted.
    for (qsizetype i = 0; i + 3 < Items.size(); ++i) {
        Menu->removeAction(Items[i]);
        Items[i]->deleteLater();
    }
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    TTemplateList List(*DB);
    List.Load(ttCannedResponse);
    QAction* Before = Menu->actions().value(0);
    for (qsizetype i = 0; i < List.Count(); ++i) {
        const TTemplate* T = List.Get(i);
        auto* A = new QAction(T->Name(), Menu);
        // Only the id is kept with the entry, because the list of templates is gone when this
        // method returns; OnCRClick loads the response again by this id.
        A->setProperty("Tag", T->idTemplate());
        if (T->CannedResponseShortcut()) A->setShortcut(ShortCutToKeySequence(T->CannedResponseShortcut()));
        connect(A, &QAction::triggered, this, [this, A] { OnCRClick(A); });
        Menu->insertAction(Before, A);
    }
}

// Inserts the chosen response on lines of its own at the caret. Nothing happens in a read-only
// field or if the template no longer exists, and all of these exits come before the undo group is
// opened.
void TTagEditFrame::OnCRClick(QAction* Item) {
    TDatabase* DB = MainDatabase();
    if (!Item || !DB || FEditor->isReadOnly()) return;
    TTemplateList List(*DB);
    List.Load(qint32(Item->property("Tag").toInt()));
    const TTemplate* T = List.FindTemplate(qint32(Item->property("Tag").toInt()));
    if (!T) return;
    const QString Html = T->Text().join(QStringLiteral("\r\n"));
    // The group is opened under the response's name and closed after the last insertion, so one
    // undo takes back the text together with the added line breaks.
    FEditor->SetNextUndoName(T->Name());
    FEditor->BeginUndoGroup(rvutInsert);
    QTextCursor C = FEditor->textCursor();
    // A caret within a line first starts a new one. With the caret in the middle of "HelloWorld",
    // the result is "Hello", the response, and "World" on separate lines.
    if (!C.atBlockStart()) {
        C.insertBlock();
        FEditor->setTextCursor(C);
    }
    if (TextMode) {
        FEditor->textCursor().insertText(CleanHTMLForView(Html, true, false));
    } else {
        // Trailing white space of the stored text is cut before the import.
        QString Body = Html;
        while (!Body.isEmpty() && Body.back().isSpace()) Body.chop(1);
        InsertHTMLIntoEditor(*FEditor, Body, false);
        // Returns the current style to the base style, so that typing after the response does not
        // carry on with the response's formatting.
        FEditor->SetCurTextStyleNo(0);
    }
    C = FEditor->textCursor();
    // Text that followed the caret moves to a line of its own; at the end of a line no extra empty
    // line is added.
    if (!C.atBlockEnd()) {
        C.insertBlock();
        FEditor->setTextCursor(C);
    }
    FEditor->EndUndoGroup();
}

void TTagEditFrame::SaveAsResponseExecute() {
    if (!HasCannedRespDialog()) return;
    // The base style's font as the response's look.
    const TFontInfo& Base = FEditor->Style().TextStyles[0];
    QFont F(Base.FontName);
    // Sizes are stored in half points, so 21 gives 10.5 points. The lower bound of 1 is there
    // because Qt refuses a point size of zero or less.
    F.setPointSizeF(qMax(1, Base.SizeHalfPoints) / 2.0);
    F.setBold(Base.Bold());
    F.setItalic(Base.Italic());
    F.setUnderline(Base.Underline());
    F.setStrikeOut(Base.StrikeOut());
    // The text is wrapped in one block that carries the base font and colour as inline CSS, so the
    // response brings its look along without the field's style table.
    const QString Div = QStringLiteral("<DIV style=\"%1\">").arg(FontToCSS(F, Base.Color)) + LineBreaksToBR(GetText()) +
                        QStringLiteral("</DIV>");
    ShowCannedRespDialog(window(), Div);
}
