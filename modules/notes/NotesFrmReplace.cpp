// Find and replace across notes through the program's one find dialog: the
// search list of plain page texts (read once per scope), the ordered match
// list that every step builds again from the current texts, and the steps
// of Find, Replace and Replace all in the window and its editor.
#include "modules/notes/NotesFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NoteEditForm.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/tabs/VexaTabControl.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <algorithm>
#include <tuple>

namespace {

// The editor's word delimiters, with the characters the document uses for
// line and paragraph breaks, objects and frame edges.
bool NotesFindDelimiter(QChar C) {
    // Hyphen, apostrophe and underscore are not in the list, so they count as parts of a word: a
    // whole-word search for "well" passes over "well-known" but hits in "well/known".
    static const QString Delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]\u2013\u2014\t\n\r\u2028\u2029\ufffc\ufdd0\ufdd1");
    return Delimiters.contains(C);
}

// Puts Value in place of the first "%s" by plain text replacement, so percent signs in the user's
// search text stay as typed. A text without the placeholder comes back unchanged.
QString NotesFindFormat(int Text, const QString& Value) {
    QString s = GetLangStr(Text);
    const qsizetype at = s.indexOf(QLatin1String("%s"));
    if (at >= 0) s.replace(at, 2, Value);
    return s;
}

QString NotesFindCount(int Text, int Value) {
    QString s = GetLangStr(Text);
    const qsizetype at = s.indexOf(QLatin1String("%d"));
    if (at >= 0) s.replace(at, 2, QString::number(Value));
    return s;
}

// The find dialog's "what": 0 everything, 1 page texts, 2 titles, 3 page names.
int NotesFindWhat(const TFindDialog& Dialog) {
    // Button 0 is not asked: "everything" is also the answer when none of the other three is
    // checked.
    for (int i = 1; i < 4; ++i)
        if (Dialog.OptionsRB[i]->isChecked()) return i;
    return 0;
}

// Searches Needle (upper-cased unless MatchCase) in the editor from its
// selection on (Down) or before it, and selects the hit.
bool NotesFindInEditor(TRichViewEdit* Editor, const QString& Needle, bool MatchCase, bool WholeWord, bool Down) {
    if (!Editor || Needle.isEmpty()) return false;
    // The raw text keeps one character per document position.
    const QString hay = Editor->document()->toRawText();
    // A copy of the editor's cursor; the editor itself moves only when the copy is handed back
    // after a hit, so a miss leaves the selection as it was.
    QTextCursor cursor = Editor->textCursor();
    int hit = 0;
    if (Down) {
        // Document positions count from 0 and FindMatch counts from 1, hence the + 1. With
        // characters 3 to 5 selected, selectionEnd() is 6 and the search starts at 7, the first
        // character after the selection.
        hit = TNotesForm::FindMatch(Needle, hay, cursor.selectionEnd() + 1, MatchCase, WholeWord);
    } else {
        // There is no backward scan: the hits are walked from the top and the last one ending at
        // or before the selection is kept. With a two-letter needle, hits at 1, 5 and 9 and a
        // selection starting at 6, the hit at 5 ends exactly at 6 and is taken, while the one at 9
        // stops the loop.
        const int limit = cursor.selectionStart();
        for (int p = TNotesForm::FindMatch(Needle, hay, 1, MatchCase, WholeWord); p > 0 && p - 1 + Needle.size() <= limit;
             p = TNotesForm::FindMatch(Needle, hay, p + 1, MatchCase, WholeWord))
            hit = p;
    }
    if (hit <= 0) return false;
    // The anchor goes to the start of the hit and the position to its end. Callers rely on the
    // selection: insertText() replaces it, and the next downward search begins behind it.
    cursor.setPosition(hit - 1);
    cursor.setPosition(hit - 1 + int(Needle.size()), QTextCursor::KeepAnchor);
    Editor->setTextCursor(cursor);
    return true;
}

// Every occurrence of Needle replaced, the scan going on after each
// replacement (so a replacement holding the needle ends); the count.
int NotesReplaceAll(QString& Text, const QString& Needle, const QString& With, bool MatchCase, bool WholeWord) {
    // The next scan starts at p + With.size(), just behind the inserted text. Replacing "a" by
    // "aa" in "aa" hits at 1 (giving "aaa"), then at 3 (giving "aaaa"), then looks from 5 and ends
    // with a count of 2. Whole words are judged on the text as already changed. An empty needle
    // ends at once, as FindMatch returns 0 for it.
    int count = 0;
    for (int p = TNotesForm::FindMatch(Needle, Text, 1, MatchCase, WholeWord); p > 0;
         p = TNotesForm::FindMatch(Needle, Text, p + int(With.size()), MatchCase, WholeWord)) {
        Text.replace(p - 1, Needle.size(), With);
        ++count;
    }
    return count;
}

// False only while another window of this program is active. With no main window, or with no
// active window in the program at all, the answer is true.
bool NotesMainWindowActive() {
    auto* main = qobject_cast<QWidget*>(MainForm());
    return !main || main->isActiveWindow() || !QApplication::activeWindow();
}

bool NotesModuleActive() {
    auto* main = ShellMainWindow();
    return !main || main->ViewMode() == vmNotes;
}

// Dynamic property on the shared dialog holding the address of the form that opened it last.
// FreeSearchView compares it to tell whether the dialog still works for this window.
const char* const NotesFindOwnerProperty = "NotesFindOwner";

} // namespace

// Folds one code unit into one code unit, so the length stays the same; QString::toUpper() would
// turn "ß" into "SS" and shift positions. The rule must stay identical to the one inside
// FindMatch, which compares its folded text with this result.
QString TNotesForm::FindUpperCase(const QString& Text) {
    QString result(Text);
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= u'a' && u <= u'z') c = QChar(char16_t(u - 32));
        } else {
            c = c.toUpper();
        }
    }
    return result;
}

// Returns the position of the first hit at or after From, counted from 1, or 0 for none. Without
// MatchCase the needle must already have gone through FindUpperCase: only the text is folded here,
// so a lower-case "a" left in the needle would match nothing. An empty needle or one longer than
// the text gives 0.
int TNotesForm::FindMatch(const QString& Needle, const QString& Text, int From, bool MatchCase, bool WholeWord) {
    const qsizetype n = Needle.size(), m = Text.size();
    if (n == 0 || m < n) return 0;
    const auto* hay = reinterpret_cast<const char16_t*>(Text.constData());
    const auto* needle = reinterpret_cast<const char16_t*>(Needle.constData());
    // The start and the end of the text count as word edges. For "cat" in "cat, concat", offset 0
    // passes (text start, then a comma), while offset 8 fails because an "n" stands before it.
    const auto wordAt = [&](qsizetype At) {
        const qsizetype end = At + n;
        return (At == 0 || NotesFindDelimiter(QChar(hay[At - 1]))) && (end >= m || NotesFindDelimiter(QChar(hay[end])));
    };
    // Back to an offset from 0; a From below 1 means the start. A From behind the end of the text
    // makes both searches below return 0.
    qsizetype at = std::max(From, 1) - 1;
    if (MatchCase) {
        // A hit refused by the word test moves the search on by one character, not by the needle's
        // length, so overlapping candidates are still seen.
        for (; (at = Text.indexOf(Needle, at, Qt::CaseSensitive)) >= 0; ++at)
            if (!WholeWord || wordAt(at)) return int(at + 1);
        return 0;
    }
    // The text upper-cased one code unit at a time, as the needle was.
    const auto upper = [](char16_t U) -> char16_t {
        if (U < 0x80) return U >= u'a' && U <= u'z' ? char16_t(U - 32) : U;
        return QChar(U).toUpper().unicode();
    };
    const char16_t first = needle[0];
    // The bound at + n <= m keeps hay[at + k] inside the text for every k below n.
    for (; at + n <= m; ++at) {
        if (upper(hay[at]) != first) continue;
        qsizetype k = 1;
        while (k < n && upper(hay[at + k]) == needle[k]) ++k;
        if (k == n && (!WholeWord || wordAt(at))) return int(at + 1);
    }
    return 0;
}

// ---- Opening the dialog ---------------------------------------------------------------------

void TNotesForm::FindSBClick() {
    if (NotesMainWindowActive()) OpenFindDialog(false);
}

void TNotesForm::RichEditFrame1FindExecute() {
    if (NotesMainWindowActive()) OpenFindDialog(false);
}

// Replace asks whether the notes module is the one on view, whereas the Find actions ask about the
// active window.
void TNotesForm::RichEditFrame1ReplaceExecute() {
    if (NotesModuleActive()) OpenFindDialog(true);
}

void TNotesForm::RichEditFrame1FindNextExecute() {
    // Works with a hidden dialog too, since DoFind takes text, options and method from its
    // controls. Before the dialog has first been created there is nothing to repeat.
    if (TNoteEditForm::SharedFindDialog()) DoFind();
}

// The dialog is shared by the notes windows, so each opening points its callbacks at this form;
// the window that opened it last receives the steps.
void TNotesForm::OpenFindDialog(bool Replace) {
    TFindDialog* dialog = TNoteEditForm::SharedFindDialog();
    if (!dialog) {
        // Without owner: it stays while notes windows come and go.
        dialog = new TFindDialog(nullptr);
        TNoteEditForm::SetSharedFindDialog(dialog);
    }
    // Read before the tab is switched: only a change from Find to Replace sets the scope to the
    // open page, and a dialog already on Replace keeps the scope the user chose.
    const bool wasReplace = dialog->SearchTC->currentIndex() == 1;
    dialog->SearchTC->setCurrentIndex(Replace ? 1 : 0);
    // The dialog can outlive this form. The QPointer turns null when the form is destroyed, so a
    // late callback does nothing.
    QPointer<TNotesForm> self(this);
    dialog->FOnFind = [self](QObject*) {
        if (self) self->DoFind();
    };
    dialog->FOnHidden = [self](QObject*) {
        if (self) self->FindDialogHidden();
    };
    dialog->setProperty(NotesFindOwnerProperty, QVariant::fromValue<void*>(this));
    const QString selected = RichEditFrame1->GetSelTextW();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // After the show, which restores the remembered choices.
    if (Replace && !wasReplace) dialog->SelLeafRB->setChecked(true);
    if (!selected.isEmpty()) dialog->FindCB->setEditText(selected);
    // The subnotes option makes a difference only when some selected note has a descendant outside
    // the selection; otherwise it is switched off and unchecked.
    const bool sub = SelectionHasUnselectedChildren();
    dialog->SubNotesCB->setEnabled(sub);
    if (!sub) dialog->SubNotesCB->setChecked(false);
}

// Descends from each selected row and stops at the first unselected descendant at any depth. For a
// selected note whose one child is selected but whose grandchild is not, the answer is true.
bool TNotesForm::SelectionHasUnselectedChildren() const {
    const QItemSelectionModel* selection = NotesVT->selectionModel();
    const QAbstractItemModel* model = NotesVT->model();
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<bool(const QModelIndex&)> below = [&](const QModelIndex& Node) {
        for (int r = 0; r < model->rowCount(Node); ++r) {
            const QModelIndex child = model->index(r, 0, Node);
            if (!selection->isSelected(child)) return true;
            if (below(child)) return true;
        }
        return false;
    };
    for (const QModelIndex& node : selection->selectedRows())
        if (below(node)) return true;
    return false;
}

void TNotesForm::FindDialogHidden() {
    // Marks on the tab strip are also what IsCurrentMatch reads as "a page name is the current
    // match", so clearing them ends that state as well.
    RichEditFrame1->TabsTC->ClearMarks();
}

void TNotesForm::FreeSearchView() {
    // Without the view, the next LoadSearchList creates a new one and reads the notes again
    // whatever the scope.
    FSearchView.reset();
    FLastFindIDs.clear();
    FNoteFindResult.clear();
    // The dialog stops searching in this window.
    if (TFindDialog* dialog = TNoteEditForm::SharedFindDialog();
        dialog && dialog->property(NotesFindOwnerProperty).value<void*>() == this) {
        // The callbacks go before hide(), so hiding does not call back into this form; that is why
        // the marks are cleared directly below. A dialog opened last by another window is left
        // alone.
        dialog->FOnFind = nullptr;
        dialog->FOnHidden = nullptr;
        dialog->setProperty(NotesFindOwnerProperty, QVariant());
        dialog->hide();
        RichEditFrame1->TabsTC->ClearMarks();
    }
}

// ---- The search list and its matches ----------------------------------------------------------

void TNotesForm::LoadSearchList(const QString& ScopeIDs) {
    // Reading and sorting are kept apart: the notes are read again when they are marked as
    // changed, the scope differs or the private setting has flipped, and the sort runs only while
    // FFindAlreadySorted is false. Repeated steps in one scope therefore skip both.
    if (!FSearchView) {
        FSearchView = std::make_unique<TNoteView>(FView->DB(), false, false);
        FSearchChanged = true;
    }
    TNoteList& notes = FSearchView->Notes();
    // Private notes are searched exactly when the module shows them.
    const bool hidePrivate = HidePrivateInModule[miNotes];
    // LoadPrivate() says what the list was told to load, so equality with hidePrivate means the
    // wrong setting: private notes loaded (true) while the module now hides them (true) forces a
    // new read.
    if (FSearchChanged || ScopeIDs != FLastFindIDs || notes.LoadPrivate() == hidePrivate) {
        notes.SetLoadPrivate(!hidePrivate);
        notes.Clear();
        // The scope is the word "all" or note ids joined by commas. An empty scope leaves the list
        // empty, and the search then finds nothing.
        if (ScopeIDs == QLatin1String("all")) notes.LoadAll();
        else if (!ScopeIDs.isEmpty()) notes.Load(ScopeIDs);
        FLastFindIDs = ScopeIDs;
        // Plain texts only, every page in one read.
        notes.LoadTabs(false);
        FSearchChanged = false;
        // Freshly read notes are not in view order yet, so a read must always be followed by the
        // sort below.
        FFindAlreadySorted = false;
        ++FSearchLoads;
    }
    if (!FFindAlreadySorted) {
        const bool status = notes.Count() > 250;
        if (status) ShowStatus(GetLangStr(8507), GetLangStr(6664), false);
        // If loading or sorting throws, the status window is taken down before the exception goes
        // on to DoFind, which shows it. The sorted flag stays false, so the next call sorts again.
        try {
            FSearchView->Load(0);
            FSearchView->Sort();
        } catch (...) {
            if (status) HideStatus();
            throw;
        }
        if (status) HideStatus();
        FFindAlreadySorted = true;
    }
}

// Gives one entry for each title, page text or page name that holds the needle at least once, not
// one per occurrence; further hits inside a page are walked in the editor. SkipReadOnly leaves out
// read-only notes for both replace methods.
std::vector<TNotesForm::TNoteFindMatch> TNotesForm::CollectFindMatches(const QString& Needle, int What, bool MatchCase,
                                                                       bool WholeWord, bool SkipReadOnly) {
    std::vector<TNoteFindMatch> result;
    if (!FSearchView) return result;
    // Position of each notebook in FTrees, by id. A note whose notebook is not listed gets -1 and
    // so sorts before the others.
    QHash<qint32, int> treePos;
    for (qsizetype i = 0; i < FTrees->Count(); ++i) treePos.insert(qint32(FTrees->Get(i)->idItem()), int(i));
    // Sorted by the numbers themselves: any count of notebooks, notes and
    // pages keeps its order. Kind: 0 title, 1 page text, 2 page name.
    struct TKeyed {
        // Note is the index in the sorted search list, and a title has Page -1 to come before page
        // 0. A note matching in its title, in the text and name of page 0 and in the text of page
        // 1 gives (-1, 0), (0, 1), (0, 2), (1, 1).
        int Tree, Note, Page, Kind;
        TNoteFindMatch Match;
    };
    std::vector<TKeyed> keyed;
    const bool titles = What == 0 || What == 2, texts = What == 0 || What == 1, names = What == 0 || What == 3;
    const TNoteList& notes = FSearchView->Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        if (SkipReadOnly && note->GetReadOnly()) continue;
        const int tree = treePos.value(note->idTree(), -1);
        const qint64 id = note->idItem();
        if (titles && FindMatch(Needle, note->Title(), 1, MatchCase, WholeWord) > 0)
            keyed.push_back({tree, int(i), -1, 0, {id, -1, false}});
        const TNoteTabList& pages = note->Tabs();
        for (qsizetype k = 0; k < pages.Count(); ++k) {
            TNoteTab* page = pages.Get(k);
            if (texts && FindMatch(Needle, page->Text(), 1, MatchCase, WholeWord) > 0)
                keyed.push_back({tree, int(i), int(k), 1, {id, page->idItem(), false}});
            if (names && FindMatch(Needle, page->Name(), 1, MatchCase, WholeWord) > 0)
                keyed.push_back({tree, int(i), int(k), 2, {id, page->idItem(), true}});
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const TKeyed& A, const TKeyed& B) {
        return std::tie(A.Tree, A.Note, A.Page, A.Kind) < std::tie(B.Tree, B.Note, B.Page, B.Kind);
    });
    result.reserve(keyed.size());
    for (const TKeyed& k : keyed) result.push_back(k.Match);
    return result;
}

// ---- Where the current match is -------------------------------------------------------------

bool TNotesForm::IsCurrentMatch(const TNoteFindMatch& Match) const {
    // No index of the current match is kept, as the list is rebuilt at every step; it is read from
    // the window instead. A filled FOnFindStr stands for the title, marks on the tabs for a page
    // name, and neither of them for the text of the open page.
    const TNote* note = RichEditFrame1->FNote;
    if (!note || note->idItem() != Match.idNote) return false;
    const TNoteTab* tab = RichEditFrame1->CurrentTab();
    const qint64 shown = tab ? tab->idItem() : -1;
    TFindDialog* dialog = TNoteEditForm::SharedFindDialog();
    const bool onTitle = dialog && !dialog->FOnFindStr.isEmpty();
    const bool marks = RichEditFrame1->TabsTC->MarksExist();
    if (Match.idPage == -1) return onTitle && !marks;
    if (Match.IsPageName) return Match.idPage == shown && marks;
    return Match.idPage == shown && !onTitle && !marks;
}

bool TNotesForm::IsMatchShown(const TNoteFindMatch& Match) const {
    // The tree and the editor must both be on the note. For a page it is enough that the note has
    // it; it need not be the tab in front.
    const TNote* focused = FocusedNote();
    TNote* note = RichEditFrame1->FNote;
    if (!focused || focused->idItem() != Match.idNote || !note || note->idItem() != Match.idNote) return false;
    return Match.idPage == -1 || note->Tabs().FindItem(Match.idPage) != nullptr;
}

// Reports no failure: callers must ask IsMatchShown afterwards, since the note may be gone or out
// of reach.
void TNotesForm::GoToMatch(const TNoteFindMatch& Match) {
    TFindDialog* dialog = TNoteEditForm::SharedFindDialog();
    // Cleared first and filled again only once a title match is really on show, so a failed move
    // does not leave the title flagged as current.
    if (dialog) dialog->FOnFindStr.clear();
    const QModelIndex node = FindNodeByID(NotesVT, Match.idNote);
    if (node.isValid()) {
        if (node != NotesVT->currentIndex())
            NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    } else if (FView->Notes().IndexOfItem(Match.idNote) >= 0) {
        // Outside the tree: its notebook opens.
        SelectRecord(Match.idNote, QString());
    }
    // If moving in the tree did not bring the match into the editor, the note is shown explicitly
    // once; after that the match is given up.
    if (!IsMatchShown(Match)) ShowNote(true);
    if (!IsMatchShown(Match)) return;
    if (Match.idPage == -1) {
        // DoFind refuses an empty search text, so this is not empty there and marks the title as
        // the current match for the next step.
        if (dialog) dialog->FOnFindStr = dialog->FindCB->currentText();
        if (RichEditFrame1->StripCount() > 0 && RichEditFrame1->StripIndex() != 0) RichEditFrame1->SetStripIndex(0);
    } else {
        RichEditFrame1->SelectTab(Match.idPage);
    }
}

// Works on the focused note, so the match must have been reached first. The title is written to
// the focused note, the search list's copy and the editor's note, each looked up by id; a stale
// copy in the search list would be matched again at the next step.
int TNotesForm::ReplaceInTitle(const QString& Needle, const QString& With, bool MatchCase, bool WholeWord) {
    TNote* note = FocusedNote();
    if (!note || note->GetReadOnly()) return 0;
    QString title = note->Title();
    const int count = NotesReplaceAll(title, Needle, With, MatchCase, WholeWord);
    if (count == 0) return 0;
    note->SetTitle(title);
    note->Store(false);
    if (FSearchView)
        if (const qsizetype i = FSearchView->Notes().IndexOfItem(note->idItem()); i >= 0)
            FSearchView->Notes().Get(i)->SetTitle(title);
    if (RichEditFrame1->FNote && RichEditFrame1->FNote->idItem() == note->idItem()) RichEditFrame1->FNote->SetTitle(title);
    UpdateHeader(false);
    return count;
}

int TNotesForm::ReplaceInPageName(qint64 idPage, const QString& Needle, const QString& With, bool MatchCase,
                                  bool WholeWord) {
    TNote* note = RichEditFrame1->FNote;
    if (!note || note->GetReadOnly()) return 0;
    auto* page = static_cast<TNoteTab*>(note->Tabs().FindItem(idPage));
    // A page may be read-only inside a writable note; CollectFindMatches filters by note only, so
    // the page is checked here.
    if (!page || page->GetReadOnly()) return 0;
    QString name = page->Name();
    const int count = NotesReplaceAll(name, Needle, With, MatchCase, WholeWord);
    if (count == 0) return 0;
    // The editor's text is stored before the name changes and the note is shown anew.
    RichEditFrame1->Store();
    page->SetName(name);
    page->Store(false);
    // The search list is not read again for a rename, so its copy gets the new name here.
    if (FSearchView)
        if (TNoteTab* copy = FSearchView->Notes().FindTab(idPage)) copy->SetName(name);
    ShowNote(true);
    return count;
}

// ---- The steps ---------------------------------------------------------------------------------

void TNotesForm::DoFind() {
    // One call is one step: store the open page, determine the scope, refresh the search list,
    // rebuild the matches, then either work through all of them or move on from the current one.
    TFindDialog* dialog = TNoteEditForm::SharedFindDialog();
    if (!dialog) return;
    const QString search = dialog->FindCB->currentText();
    if (search.isEmpty()) return;
    const QString with = dialog->ReplaceCB->currentText();
    const TFindMethod method = dialog->FFindMethod;
    const bool down = dialog->FDown;
    // A step inside the open page calls this once more; a page whose stored
    // text and shown text disagree must not make that endless.
    static int depth = 0;
    // The test comes before the guard, so a refused call leaves the counter untouched. The outer
    // call and two nested ones may run, at depths 0, 1 and 2; the guard counts down on every
    // return, early ones included.
    if (depth > 2) return;
    struct TDepth {
        TDepth() { ++depth; }
        ~TDepth() { --depth; }
    } guard;

    // 1. The open page is stored; the quick find lets every note show.
    StoreHeaderTitle();
    RichEditFrame1->Store();
    // This is the form's own quick-find box, not the dialog's. Its signals are blocked while it is
    // cleared, and the notes are then loaded once, here, with the selected ids passed along.
    if (!FindCB->text().isEmpty()) {
        FindCB->blockSignals(true);
        FindCB->clear();
        FindCB->blockSignals(false);
        LoadNotes(true, GetSelectedIDs(NotesVT, false, true));
    }
    FNoteFindResult.clear();

    // 2. and 3. The scope, and the search list for it.
    QString scope;
    // With none of the three wider scopes checked, the open-page choice included, the scope is the
    // focused note; with no focused note it stays empty.
    if (dialog->AllRB->isChecked()) {
        scope = QStringLiteral("all");
    } else if (dialog->DisplayedRB->isChecked()) {
        scope = GetTreeIDs(NotesVT);
    } else if (dialog->SelectedRB->isChecked()) {
        const bool sub = dialog->SubNotesCB->isEnabled() && dialog->SubNotesCB->isChecked();
        scope = GetSelectedIDList(NotesVT, &FView->Notes(), sub ? 0 : 1).join(u',');
    } else if (TNote* focused = FocusedNote()) {
        scope = QString::number(focused->idItem());
    }
    try {
        LoadSearchList(scope);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }

    // 5. The needle and what to search.
    dialog->FModified = false;
    const bool matchCase = dialog->MatchCaseCB->isChecked(), wholeWord = dialog->MatchWordCB->isChecked();
    // needle is the folded form for searching; search keeps the user's spelling for the exact
    // comparison and the message.
    const QString needle = matchCase ? search : FindUpperCase(search);
    const int what = NotesFindWhat(*dialog);
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    // Holds for the page open now. Replace all moves through other pages and therefore asks
    // ReadOnly() again for each one.
    const bool editorWritable = !RichEditFrame1->ReadOnly();

    // 6. The matches.
    if (dialog->SelLeafRB->isChecked()) {
        // For the open page alone the match list bypasses the search list: it has at most one
        // entry, judged by the text in the editor. For a replace method the editor must be
        // writable as well.
        TNote* shown = RichEditFrame1->FNote;
        TNoteTab* page = RichEditFrame1->CurrentTab();
        if (shown && page && (method == fmFind || editorWritable) &&
            FindMatch(needle, editor->document()->toRawText(), 1, matchCase, wholeWord) > 0)
            FNoteFindResult.push_back({shown->idItem(), page->idItem(), false});
    } else {
        FNoteFindResult = CollectFindMatches(needle, what, matchCase, wholeWord, method != fmFind);
    }

    // 7. Nothing found.
    if (FNoteFindResult.empty()) {
        ShowMessageBoxOwned(this, GetLangStr(411), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }

    // 8. Replace all: the list worked through from its start.
    if (method == fmReplaceAll) {
        int count = 0;
        // Each entry is removed before it is handled, so one that cannot be reached cannot hold up
        // the loop. The list is not rebuilt in between, because handling an entry replaces every
        // occurrence in that title, name or page.
        while (!FNoteFindResult.empty()) {
            const TNoteFindMatch match = FNoteFindResult.front();
            FNoteFindResult.erase(FNoteFindResult.begin());
            GoToMatch(match);
            // A note gone or out of reach is left.
            if (!IsMatchShown(match)) continue;
            // The editor search runs down from the cursor, so starting at the top is what covers
            // the whole page.
            QTextCursor start = editor->textCursor();
            start.movePosition(QTextCursor::Start);
            editor->setTextCursor(start);
            if (match.idPage == -1) {
                if (what == 0 || what == 2) count += ReplaceInTitle(needle, with, matchCase, wholeWord);
            } else if (match.IsPageName) {
                if (what != 1) count += ReplaceInPageName(match.idPage, needle, with, matchCase, wholeWord);
            } else if (what != 3 && !RichEditFrame1->ReadOnly()) {
                // One undo step; the search goes on after each replacement.
                editor->setUpdatesEnabled(false);
                // A second cursor on the same document holds the edit block open while the
                // editor's own cursor does the inserting.
                QTextCursor block(editor->document());
                block.beginEditBlock();
                while (dialog->isVisible() && NotesFindInEditor(editor, needle, matchCase, wholeWord, true)) {
                    editor->textCursor().insertText(with);
                    ++count;
                }
                block.endEditBlock();
                editor->setUpdatesEnabled(true);
                // Stored before the next GoToMatch moves to another page or note.
                RichEditFrame1->Store();
            }
            // Lets the user close the dialog during a long run. The loop then stops after this
            // entry; what has been replaced stays, and the count is still shown.
            QApplication::processEvents();
            if (!dialog->isVisible()) break;
        }
        FNoteFindResult.clear();
        ShowMessageBoxOwned(this, NotesFindCount(512, count), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }

    // 9. Find and Replace: on from the current match.
    const int size = int(FNoteFindResult.size());
    int current = -1;
    if (FocusedNote())
        for (int i = size - 1; i >= 0; --i)
            if (IsCurrentMatch(FNoteFindResult[size_t(i)])) {
                current = i;
                break;
            }
    const auto finish = [this] { NotesVT->viewport()->update(); };
    if (current >= 0) {
        const TNoteFindMatch match = FNoteFindResult[size_t(current)];
        if (match.idPage == -1) {
            if ((what == 0 || what == 2) && method == fmReplace && !dialog->FOnFindStr.isEmpty()) {
                ReplaceInTitle(needle, with, matchCase, wholeWord);
                NotesVT->update(NotesVT->currentIndex());
            }
        } else if (what == 0 || what == 1 || what == 3) {
            if (match.IsPageName) {
                if (what != 1 && method == fmReplace) {
                    ReplaceInPageName(match.idPage, needle, with, matchCase, wholeWord);
                    ShowNote(false);
                }
            } else if (what != 3) {
                if (method == fmReplace && editorWritable) {
                    // Replace changes the text only when the selection is itself a hit, then
                    // searches on. With "cat" typed and case ignored, a selected "Cat" folds to
                    // "CAT", equals the needle and is replaced; with any other selection the step
                    // merely finds the next hit.
                    const QString selected = RichEditFrame1->GetSelTextW();
                    const bool same = matchCase ? selected == search : FindUpperCase(selected) == needle;
                    if (same) editor->textCursor().insertText(with);
                }
                // While the page has another hit in this direction the step ends inside it. Only
                // when it has none does control fall through to the next entry of the list.
                if (NotesFindInEditor(editor, needle, matchCase, wholeWord, down)) {
                    dialog->FOnFindStr.clear();
                    NotesVT->update(NotesVT->currentIndex());
                    finish();
                    return;
                }
            }
        }
    }
    // Kept because the field is cleared before the question below, and a "no" has to put it back.
    const QString onTitle = dialog->FOnFindStr;
    dialog->FOnFindStr.clear();
    // With three matches, going down from index 2 gives 3 and asks whether to go on; "yes"
    // continues at 0. Going up from 0 gives -1, and "yes" continues at 2. Going down with no
    // current match gives 0 and starts without asking.
    current += down ? 1 : -1;
    if (current < 0 || current >= size) {
        if (ShowMessageBoxOwned(this, NotesFindFormat(423, search), GetLangStr(83),
                                MB_YESNO | MB_ICONINFORMATION) != IDYES) {
            // The search ends where it is: a title match stays the current one.
            dialog->FOnFindStr = onTitle;
            finish();
            return;
        }
        dialog->activateWindow();
        current = down ? 0 : size - 1;
    }
    // Old marks must go before the move, or IsCurrentMatch would take a text or title match for a
    // page name at the next step.
    RichEditFrame1->TabsTC->ClearMarks();
    const TNoteFindMatch match = FNoteFindResult[size_t(current)];
    GoToMatch(match);
    if (IsMatchShown(match)) {
        QTextCursor cursor = editor->textCursor();
        if (match.idPage != -1 && !match.IsPageName) {
            // The open page is now the current match: the next step searches inside it.
            cursor.movePosition(down ? QTextCursor::Start : QTextCursor::End);
            editor->setTextCursor(cursor);
            // The nested call rebuilds the list, recognises this page as current and selects its
            // first hit, or its last when going up. Under Replace it only finds, since the moved
            // cursor has no selection to replace.
            DoFind();
        } else if (match.idPage == -1) {
            // The title is tested again as it stands now; the editor is searched only if the title
            // no longer holds the needle and page texts are wanted.
            TNote* focused = FocusedNote();
            const bool titleShows =
                (what == 0 || what == 2) && focused && FindMatch(needle, focused->Title(), 1, matchCase, wholeWord) > 0;
            if (!titleShows && (what == 0 || what == 1)) NotesFindInEditor(editor, needle, matchCase, wholeWord, down);
        } else {
            // A page's text sorts before its name, so going down the text is already passed and
            // the cursor goes to its end; going up it is still to come.
            cursor.movePosition(down ? QTextCursor::End : QTextCursor::Start);
            editor->setTextCursor(cursor);
            const int tab = RichEditFrame1->StripIndex();
            TNoteTab* page = RichEditFrame1->CurrentTab();
            if (tab >= 0 && page) {
                TVexaTabCollectionItem* item = RichEditFrame1->TabsTC->Tabs().Items(tab);
                // The hit is marked where it stands in the tab's caption, counted from 1; if the
                // caption does not contain it, the position within the page name is used. The mark
                // also tells the next step that a page name is the current match.
                item->MarkStart = FindMatch(needle, item->Caption(), 1, matchCase, wholeWord);
                if (item->MarkStart <= 0) item->MarkStart = FindMatch(needle, page->Name(), 1, matchCase, wholeWord);
                item->SetMarkLength(int(needle.size()));
            }
        }
    }
    finish();
}
