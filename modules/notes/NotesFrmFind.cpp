// The notes window's quick find: the box's handlers and menu, the match
// test of one note, the page texts it reads in batches, the typing delay
// and the drag auto-scroll.
#include "modules/notes/NotesFrm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UIValues.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RecentSearches.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

// Runs the quick find of the notes window, from a keystroke in the box to the match test of one
// note. An edit clears the editor's marks and restarts a delay timer, and when that fires the
// trees are loaded again. For the match test, NoteMatchesFindText hands each term to
// NoteMatchesQuickFind, which tries title and tags before the costlier page texts.
// LoadMissingPageTexts fills those texts in bulk, and it shares FNoPages with the match test so
// that a note known to have no pages is not queried again. The search field setting holds 0 to -3
// and is read through FindMode as 0 to 3, with any other value counting as 0.
int TNotesForm::FindMode() {
    const int field = Settings::Notes::FindField;
    return field >= -3 && field <= 0 ? -field : 0;
}

void TNotesForm::FindCBChange() {
    RichEditFrame1->CancelMark();
    RichEditFrame1->ClearMarks();
    // Starting a running timer begins its interval again, so the search waits until typing pauses.
    QFTimer->start();
}

void TNotesForm::FindCBExit() {
    const QString text = FindCB->text();
    // Texts of one character are not worth a place in the history.
    if (text.size() <= 1) return;
    QStringList history = UIValues::SearchHistory::NotesFind.Get();
    MoveToTop(history, text);
    UIValues::SearchHistory::NotesFind = history;
    FindCB->SetListItems(history);
}

void TNotesForm::FindFieldsPMPopup() {
    const int mode = FindMode();
    for (int k = 0; k < FindFieldItems.size(); ++k) FindFieldItems[k]->setChecked(k == mode);
    WithParentsMI->setChecked(Settings::Notes::FindWithParents);
}

void TNotesForm::UpdateFindPrompt() {
    // value() gives null for a position outside the list, so the prompt is built without a caption
    // instead of indexing past the end.
    QString caption = FindFieldItems.value(FindMode()) ? FindFieldItems[FindMode()]->text() : QString();
    // The ampersand marks the menu's access key and would show as a plain character in the box:
    // "&Title" becomes "Title".
    caption.remove(u'&');
    QString prompt = GetLangStr(209) + u' ' + caption;
    if (const TShortCut sc = GetShortCut(701, true); sc != 0)
        prompt += QStringLiteral("  <") + ShortCutToKeySequence(sc).toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(prompt);
}

void TNotesForm::FindPopupClick(int Position) {
    Settings::Notes::FindField = 2 - Position;
    UpdateFindPrompt();
    // An empty box has nothing to search again, so only its prompt changes. Otherwise the search
    // runs at once, and QFTimerTimer also stops a delay still pending.
    if (!FindCB->text().isEmpty()) QFTimerTimer();
}

void TNotesForm::RecentSMIPopup() {
    FillRecentSearchMenu(RecentSMI, UIValues::SearchHistory::NotesFind.Get(),
                         [this](int Position) { RecentSearchClick(Position); });
}

void TNotesForm::RecentSearchClick(int Position) {
    QStringList history = UIValues::SearchHistory::NotesFind.Get();
    // The menu was filled earlier, so the position is checked against the history as it is now.
    if (Position < 0 || Position >= history.size()) return;
    const QString text = history[Position];
    MoveToTop(history, text);
    UIValues::SearchHistory::NotesFind = history;
    FindCB->SetListItems(history);
    // The box's signals are held back while the text is set, and FindCBChange is then called by
    // hand, so a pick starts the delay exactly once.
    FindCB->blockSignals(true);
    FindCB->setText(text);
    FindCB->blockSignals(false);
    FindCBChange();
}

void TNotesForm::WithParentsMIClick() {
    Settings::Notes::FindWithParents = !Settings::Notes::FindWithParents;
    FindCBChange();
}

bool TNotesForm::NoteTitleOrTagsMatch(TNote& Note, const QString& Term) const {
    // Mode 0 searches title, tags and pages, 1 the title, 2 the pages and 3 the tags. Only the
    // note's side is put in upper case here, so Term must arrive in upper case.
    const int mode = FindMode();
    if ((mode == 0 || mode == 1) && Note.Title().toUpper().contains(Term)) return true;
    if (mode == 0 || mode == 3) return Note.GetTags().toUpper().contains(Term);
    return false;
}

bool TNotesForm::NoteMatchesQuickFind(TNote& Note, const QString& Term) {
    // The miss cache, by note id: a note freed and another made at the
    // same address must not inherit the answer.
    if (Note.idItem() == FFindMissID && FFindMissID != 0 && Term == FFindMissText) return false;
    // Title and tags first.
    bool result = NoteTitleOrTagsMatch(Note, Term);
    // Then the pages' text, in the modes that search it.
    const int mode = FindMode();
    if (!result && (mode == 0 || mode == 2)) {
        // Pages are loaded on first need. A note that still has none afterwards goes into
        // FNoPages, which spares a load for every further term and search.
        if (Note.Tabs().Count() == 0 && !FNoPages.contains(Note.idItem())) {
            Note.LoadTabs(false);
            if (Note.Tabs().Count() == 0) FNoPages.insert(Note.idItem());
        }
        for (qsizetype k = 0; k < Note.Tabs().Count() && !result; ++k)
            result = Note.Tabs().Get(k)->Text().toUpper().contains(Term);
    }
    // A miss is remembered by note id and term.
    if (!result) {
        // There is room for one miss only, so the next one overwrites it. ReloadAllNotes clears it
        // together with FNoPages.
        FFindMissID = Note.idItem();
        FFindMissText = Term;
    }
    return result;
}

bool TNotesForm::NoteMatchesFindText(TNote& Note, const QString& FindText) {
    return ItemMatchesFilter(FindText, [this, &Note](const QString& Term) { return NoteMatchesQuickFind(Note, Term); },
                             true);
}

void TNotesForm::LoadMissingPageTexts() {
    TNoteList& notes = FView->Notes();
    QList<qint64> ids;
    QHash<qint64, TNote*> byID;
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        // Skips notes without a positive id, notes whose pages are loaded and notes known to have
        // none, so a repeated call reads only what is left.
        if (note->idItem() <= 0 || note->Tabs().Count() > 0 || FNoPages.contains(note->idItem())) continue;
        ids << note->idItem();
        byID.insert(note->idItem(), note);
    }
    if (ids.isEmpty()) return;
    // The ranges below take their bounds from the first and last id of each slice, which works
    // only on sorted ids.
    std::sort(ids.begin(), ids.end());
    TDB& db = notes.DB();
    const QString fields = TNoteTabList::LoadFieldsFor(false);
    // idNote follows the listed fields, so its zero-based column equals their number: "a,b,c" has
    // two commas, three fields, and idNote in column 3. A field expression containing a comma
    // would break this count.
    const int noteColumn = int(fields.count(u',')) + 1;
    // Ranges of ids, so that the event loop gets its turn between them; the
    // pages of notes outside the list or already loaded are skipped.
    TSQL& q = *db.PrepareReadSQL(QStringLiteral("select %1, idNote from NoteTabFullView where idNote between :P0 and "
                                                ":P1 and Status+0=0 order by idNote, TabIndex")
                                     .arg(fields));
    constexpr int chunk = 2000;
    quint64 tick = ShellTickCount();
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        // The last index of the slice, inclusive. With 4500 ids the slices are 0 to 1999, 2000 to
        // 3999 and 4000 to 4499.
        const qsizetype to = std::min<qsizetype>(from + chunk, ids.size()) - 1;
        q.Params()[0].SetAsInt64(ids[from]);
        q.Params()[1].SetAsInt64(ids[to]);
        q.ExecQuery();
        while (!q.Eof()) {
            TNote* note = byID.value(q.Fields(noteColumn).AsInt64());
            // A null note is an id that lies in the range but was not asked for. When the list
            // does not load private content, a page with zero in column 9 is left out.
            if (note && (note->GetList().LoadPrivate() || q.Fields(9).AsInt64() != 0)) {
                auto page = std::make_unique<TNoteTab>(note->Tabs(), TVexaItem::TForLoading{});
                static_cast<TNoteTab*>(note->Tabs().Add(std::move(page)))->LoadFromSQL(q);
            }
            q.Next();
        }
        q.Close();
        // Runs after the whole slice is read, so a note still without pages here had no row that
        // could be used.
        for (qsizetype k = from; k <= to; ++k)
            if (TNote* note = byID.value(ids[k]); note && note->Tabs().Count() == 0) FNoPages.insert(ids[k]);
        if (ShellTickCount() - tick > 100) {
            QCoreApplication::processEvents();
            tick = ShellTickCount();
            // Events handled just now may have cancelled or restarted the search. Pages read so
            // far stay with their notes, and the next call goes on from there.
            if (FCancelSearch || FSearchAgain) return;
        }
    }
}

void TNotesForm::QFTimerTimer() {
    QFTimer->stop();
    // With the box emptied, the focused note and the trees' state are recorded before LoadTrees
    // runs.
    if (FindCB->text().isEmpty()) {
        RememberFocusedNote();
        FTrees->Store(false);
    }
    LoadTrees(QString());
    if (NotesVT->currentIndex().isValid()) NotesVT->scrollTo(NotesVT->currentIndex());
}

void TNotesForm::ScrollTimerTimer() {
    // indexAt expects viewport coordinates, so the global cursor position is mapped to the
    // viewport and not to the tree.
    const QPoint at = NotesVT->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex node = NotesVT->indexAt(at);
    if (!node.isValid()) return;
    const int direction = ScrollTimer->property("Tag").toInt();
    // Tag 1 scrolls up and any other value down. scrollTo moves the view only if the neighbouring
    // row is not fully visible, so the list moves just when the cursor is near an edge.
    const QModelIndex target = direction == 1 ? NotesVT->indexAbove(node) : NotesVT->indexBelow(node);
    if (target.isValid()) NotesVT->scrollTo(target);
}
