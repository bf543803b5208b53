// Word and character counts over several selected notes (the editor counts
// the open page itself), the spelling check of the open page, zoom and word
// wrap.
#include "modules/notes/NotesFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/TextCounts.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QHash>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include "core/utils/ShellServices.h"
#include <QApplication>

namespace {

// The notes of the selected rows in tree order.
QList<TNote*> NotesWordsSelected(const TNotesForm& Form) {
    QList<TNote*> notes;
    for (const QString& id : GetSelectedIDs(Form.NotesVT, false, false).split(u',', Qt::SkipEmptyParts)) {
        // An id that is not in the view's note list is passed over, so the result can be shorter
        // than the selection.
        const qsizetype i = Form.FView->Notes().IndexOfItem(id.toLongLong());
        if (i >= 0) notes << Form.FView->Notes().Get(i);
    }
    return notes;
}

// The pages' plain texts are read when the note has none loaded.
void NotesWordsEnsurePages(TNote& Note) {
    if (Note.Tabs().Count() == 0) Note.LoadTabs(false);
}

} // namespace

// Fills the first three "%d" of the language text in the fixed order words, characters without
// spaces, characters. A text with fewer places drops the values left over.
QString WordCountMessage(int Words, int CharsNoSpaces, int Chars) {
    QString text = GetLangStr(520);
    for (int value : {Words, CharsNoSpaces, Chars}) {
        // Each round finds the first place still open, since the numbers put in hold no "%d"
        // themselves. With 120, 600 and 719, "%d / %d / %d" turns into "120 / %d / %d" first.
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0) text.replace(at, 2, QString::number(value));
    }
    return text;
}

void TNotesForm::CountWords() {
    // A count still waiting on the timer would only repeat this one.
    CountWordsTimer->stop();
    FWordsCount = 0;
    // The cache: "id=count" entries until the next refresh merge.
    QHash<qint64, quint32> cached;
    for (const QString& entry : FWordCounts) {
        const qsizetype eq = entry.indexOf(u'=');
        // An entry "42=310" gives note 42 the count 310. One without "=", or with nothing before
        // it, is ignored.
        if (eq > 0) cached.insert(entry.left(eq).toLongLong(), entry.mid(eq + 1).toUInt());
    }
    for (TNote* note : NotesWordsSelected(*this)) {
        const auto at = cached.constFind(note->idItem());
        quint32 count = 0;
        if (at != cached.constEnd()) {
            count = *at;
        } else {
            NotesWordsEnsurePages(*note);
            // All pages of the note are added up, not just the one open in the editor.
            for (qsizetype k = 0; k < note->Tabs().Count(); ++k) count += quint32(WordCount(note->Tabs().Get(k)->Text()));
            cached.insert(note->idItem(), count);
            // The hash serves this run only; the list entry is what spares later calls from
            // reading the note again. A count of 0 is kept as well.
            FWordCounts << QString::number(note->idItem()) + u'=' + QString::number(count);
        }
        FWordsCount += count;
    }
    // The second value, the count of marked words, is 0 because a sum over whole notes has no
    // marked part.
    if (WordsCountedHook) WordsCountedHook(int(FWordsCount), 0);
}

void TNotesForm::CountChars() {
    FCharsCount = 0;
    FCharsNoSpaces = 0;
    // Character counts have no cache, so every call goes through the text of all selected notes.
    for (TNote* note : NotesWordsSelected(*this)) {
        NotesWordsEnsurePages(*note);
        for (qsizetype k = 0; k < note->Tabs().Count(); ++k) {
            int all = 0, noSpaces = 0;
            CharCount(note->Tabs().Get(k)->Text(), all, noSpaces);
            FCharsCount += quint32(all);
            FCharsNoSpaces += quint32(noSpaces);
        }
    }
}

void TNotesForm::RestartCountWords() {
    // Each call starts the wait anew, so a quick run of changes ends in a single count after the
    // last one.
    CountWordsTimer->stop();
    CountWordsTimer->start();
}

void TNotesForm::CountWordsTimerTimer() {
    // Stopping here makes each start of the timer fire once. The conditions are tested below, at
    // the time it fires, as they may have changed during the wait.
    CountWordsTimer->stop();
    // With one note the editor counts its page itself.
    if (isVisible() && Settings::Statusbar::WordCountShow.Get() && SelectedNodeCount() > 1) CountWords();
}

void TNotesForm::WordsCountExecute() {
    TRichViewEdit* editor = RichEditFrame1->RichViewEdit;
    const bool marked = editor && editor->textCursor().hasSelection();
    QString text;
    // Marked text goes first: even with several notes selected, a selection in the editor is
    // counted there.
    if (SelectedNodeCount() < 2 || marked) {
        // Both counts must run before the frame's fields are read for the message.
        RichEditFrame1->CountWords();
        RichEditFrame1->CountChars();
        const int words = marked ? RichEditFrame1->FSelectedWordsCount : RichEditFrame1->FWordsCount;
        text = WordCountMessage(words, RichEditFrame1->FCharsNoSpaces, RichEditFrame1->FCharsCount);
    } else {
        // This also reports the word count through WordsCountedHook, besides filling the fields
        // used below.
        CountWords();
        CountChars();
        text = WordCountMessage(int(FWordsCount), int(FCharsNoSpaces), int(FCharsCount));
    }
    ShowMessageBoxOwned(this, text, GetLangStr(449), MB_OK);
}

// ---- Spelling, zoom, word wrap ---------------------------------------------------------------

void TNotesForm::CheckSpellingExecute() {
    if (!CheckSpellingUpdate() || !RichEditFrame1->RichViewEdit) return;
    // The checker is made on first use and kept, so its callback is set once.
    if (!FRVHunSpell) {
        FRVHunSpell = std::make_unique<TRVHunSpell>();
        FRVHunSpell->FOnSpellFormAction = [this](TRVHunSpell*, const QString&, const QString&,
                                                 TRVHunSpellFormAction Action) { RVHunSpellSpellFormAction(Action); };
    }
    // The checker is used again for later runs. A cancelled run would otherwise leave the flag set
    // and keep the closing message from showing.
    FRVHunSpell->FCancelled = false;
    FRVHunSpell->Check(RichEditFrame1->RichViewEdit, true);
    if (!FRVHunSpell->FCancelled)
        ShowMessageBoxOwned(this, GetLangStr(733), GetLangStr(720), MB_OK | MB_ICONINFORMATION);
}

bool TNotesForm::CheckSpellingUpdate() const {
    auto* main = qobject_cast<QWidget*>(MainForm());
    // Another active window of the program turns the command off. It stays on when the main window
    // is active, when there is none, or when no window of the program is active.
    const bool active = !main || main->isActiveWindow() || !QApplication::activeWindow();
    return active && FocusedNote() != nullptr;
}

void TNotesForm::RVHunSpellSpellFormAction(int Action) {
    // The word lists change: the live marks are checked again once the
    // dialog has put the word into its list, which it does after telling.
    if ((Action == rvhsIgnoreAll || Action == rvhsAdd) && TRichEditFrame::NotesLiveSpelling())
        QTimer::singleShot(0, this, [this] {
            // Asked again because live spelling may have been switched off before this delayed
            // call runs.
            if (TRichEditFrame::NotesLiveSpelling()) RichEditFrame1->StartLiveSpelling();
        });
}

void TNotesForm::ZoomInMIClick() {
    RichEditFrame1->ScaleUp();
}

void TNotesForm::ZoomOutMIClick() {
    RichEditFrame1->ScaleDown();
}

void TNotesForm::ZoomResetMIClick() {
    RichEditFrame1->ScaleReset();
}

void TNotesForm::WordWrapExecute() {
    Settings::Notes::WordWrap = !Settings::Notes::WordWrap.Get();
    // The right margin goes back to 0 in the setting and the frame alike, whichever way the wrap
    // is switched, before the frame is updated.
    Settings::Notes::MarginRight = 0;
    RichEditFrame1->MarginRight = 0;
    // The frame wraps with the setting on or its ruler shown.
    RichEditFrame1->ScaleUpdate(true);
    RichEditFrame1->UpdateRulers();
    // Needed only when wrapping has just been switched off, as the setting was already flipped
    // above.
    if (!Settings::Notes::WordWrap.Get()) RichEditFrame1->CheckPictures(true);
    WordWrapAction->setChecked(Settings::Notes::WordWrap.Get());
}

bool TNotesForm::WordWrapUpdate() const {
    auto* main = ShellMainWindow();
    const bool shown = !main || main->ViewMode() == vmNotes;
    WordWrapAction->setVisible(shown);
    // A QAction ignores setChecked until it is checkable, so this comes first.
    WordWrapAction->setCheckable(true);
    WordWrapAction->setChecked(Settings::Notes::WordWrap.Get());
    return shown;
}
