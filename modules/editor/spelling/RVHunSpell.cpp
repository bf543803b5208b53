/*
 * Drives the spelling dialog over a rich-text editor, an edit control or the HTML editor. A
 * driver's Check creates one helper and runs it again as long as the dialog asks for changed
 * dictionaries; the helper takes each word through the ignore list, custom dictionary, stored
 * corrections and spell checker, and shows the dialog only when none of them settles it. Helpers
 * report back through the driver's FCancelled and FDictChanged. TREHunSpell also attaches and
 * detaches the live speller of its control.
 */
#include "modules/editor/spelling/RVHunSpell.h"

#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/MainParsingEngine.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/editor/spelling/VexaSpellFrm.h"
#include "modules/editor/spelling/WinAPIControlParser.h"

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QStringList>

namespace {

// The dialog filled for one misspelt word; created on first need.
void RVHunSpellPrepare(QPointer<TVexaSpellFrm>& Frm, const QString& Word) {
    // The helper keeps the dialog for its later words, so this runs again only if the dialog has
    // been destroyed.
    if (!Frm) Frm = new TVexaSpellFrm(QApplication::activeWindow());
    QStringList Suggestions;
    GetSpell().Dictionaries().Suggest(Word, Suggestions);
    Frm->SetSuggestions(Suggestions);
    Frm->SetWord(Word);
}

// The dialog's answer; a dialog that went with its owner window cancels.
int RVHunSpellShow(QPointer<TVexaSpellFrm>& Frm) {
    const int R = Frm->ShowModal();
    // The pointer is tested after the modal loop because the dialog can be destroyed while it is
    // showing; the callers test it again before reading the new word.
    return Frm ? R : mrCancel;
}

} // namespace

// --- TRVHunSpell -------------------------------------------------------------------

TRVHunSpell::TRVHunSpell() = default;
TRVHunSpell::~TRVHunSpell() = default;

void TRVHunSpell::DoSpellFormAction(int ModalResult, const QString& Word, const QString& NewWord) {
    if (!FOnSpellFormAction) return;
    TRVHunSpellFormAction A;
    switch (ModalResult) {
    case mrOk: A = rvhsAdd; break;
    case mrYes: A = rvhsChange; break;
    case mrNo: A = rvhsIgnore; break;
    case mrNoToAll: A = rvhsIgnoreAll; break;
    case mrYesToAll: A = rvhsChangeAll; break;
    // Cancel, retry and a dialog closed without a choice name no action, so the handler is not
    // called.
    default: return;
    }
    FOnSpellFormAction(this, Word, NewWord, A);
}

void TRVHunSpell::Check(TRichViewEdit* Editor, bool FromStart) {
    FCancelled = false;
    auto Helper = std::make_unique<TRVHunSpellHelper>(this);
    do {
        // Cleared before each pass, otherwise one dictionary change would repeat the check for
        // ever.
        FDictChanged = false;
        Helper->Run(Editor, FromStart);
        if (FDictChanged && Editor) {
            // New dictionaries: the marks are redone and the check starts over.
            if (Editor->LiveSpellingActive()) Editor->StartLiveSpelling();
            Editor->viewport()->update();
        }
    } while (FDictChanged && !FCancelled);
}

TRVHunSpellHelper::TRVHunSpellHelper(TRVHunSpell* Driver) : FRVHunSpell(Driver) {}
TRVHunSpellHelper::~TRVHunSpellHelper() { delete frm.data(); }

bool TRVHunSpellHelper::CheckWord(QString& Word, bool& Replace) {
    TSpell& S = GetSpell();
    // These lists come before the corrections, so a word in either of them is left alone even if a
    // correction is stored for it.
    if (S.FIgnore.Contains(Word) || S.CustomDict().Contains(Word)) return true;
    // Replace works on a copy, so Word changes only when a correction was found.
    QString Corrected = Word;
    if (S.Replace(Corrected)) {
        Word = Corrected;
        Replace = true;
        return true;
    }
    if (S.Spell(Word)) return true;
    SelectCurrentWord();
    RVHunSpellPrepare(frm, Word);
    const int R = RVHunSpellShow(frm);
    // Returning false ends this pass before any action is reported; the flag makes the driver's
    // loop start another.
    if (R == mrRetry) {
        FRVHunSpell->FDictChanged = true;
        return false;
    }
    const QString NewWord = frm ? frm->NewWord() : QString();
    // The handler runs before the lists or Word are changed, so it still gets the misspelt word.
    FRVHunSpell->DoSpellFormAction(R, Word, NewWord);
    switch (R) {
    case mrOk: S.CustomDict().Add(Word); break;
    case mrCancel:
        FRVHunSpell->FCancelled = true;
        return false;
    case mrNoToAll: S.FIgnore.Add(Word); break;
    case mrYesToAll:
        S.AddCorrection(Word, NewWord);
        Word = NewWord;
        Replace = true;
        break;
    case mrYes:
        Word = NewWord;
        Replace = true;
        break;
    default:
        if (R == mrNone) {
            // Closed without a choice: the same as cancel.
            FRVHunSpell->FCancelled = true;
            return false;
        }
        break;
    }
    return true;
}

void StartRichEditLiveSpelling(TRichViewEdit* Editor) {
    if (!Editor) return;
    TSpell& Spell = GetSpell();
    // The checker is captured by reference, so it must outlive the editor's use of this callback.
    Editor->OnSpellingCheckWord = [&Spell](const QString& Word) { return Spell.Spell(Word); };
    Editor->StartLiveSpelling();
}

// --- TREHunSpell -------------------------------------------------------------------

TREHunSpell::TREHunSpell() = default;

// The live speller points back to this object, so it goes first, while all other members still
// exist; by declaration order FControl and the menu handler would be destroyed before it.
TREHunSpell::~TREHunSpell() { FRichEditSubClass.reset(); }

void TREHunSpell::Check(QWidget* Editor) {
    FCancelled = false;
    auto Helper = std::make_unique<TREHunSpellHelper>(this);
    do {
        FDictChanged = false;
        Helper->Check(Editor);
        if (FDictChanged) {
            // SetControl returns early for the control it already has, so the live speller is
            // rebuilt by detaching first. The pointer is saved because detaching clears FControl.
            QWidget* C = FControl;
            SetControl(nullptr);
            SetControl(C);
        }
    } while (FDictChanged && !FCancelled);
}

void TREHunSpell::SetControl(QWidget* Control) {
    // The second test compares whether there is a control with whether there is a live speller. If
    // the control was destroyed, FControl is already null but the speller remains, and
    // SetControl(nullptr) still has to remove it.
    if (Control == FControl && (Control == nullptr) == (FRichEditSubClass == nullptr)) return;
    FRichEditSubClass.reset();
    FControl = Control;
    if (!Control) return;
    if (!FParsingEngine) FParsingEngine = std::make_unique<TMainParsingEngine>();
    FRichEditSubClass = std::make_unique<TAddictRichEditSubclass>();
    FRichEditSubClass->SetWinControl(Control);
    FRichEditSubClass->SetHunSpell(this);
}

bool TREHunSpell::LiveSpelling() const { return FRichEditSubClass && FRichEditSubClass->FLiveSpelling; }

void TREHunSpell::SetLiveSpelling(bool Value) {
    if (FRichEditSubClass) FRichEditSubClass->SetLiveSpelling(Value);
}

// The result stays spCancel for an empty word or when no handler is set. The handler receives the
// attached control, not Sender, and may change Word.
TSpellPopupOption TREHunSpell::ShowPopupMenu(QWidget* Sender, int X, int Y, QString& Word) {
    Q_UNUSED(Sender);
    TSpellPopupOption R = spCancel;
    if (!Word.isEmpty() && FOnSpellMenuPopup) FOnSpellMenuPopup(FControl, X, Y, Word, R);
    return R;
}

// --- TREHunSpellHelper -------------------------------------------------------------

TREHunSpellHelper::TREHunSpellHelper(TREHunSpell* Driver) : FREHunSpell(Driver) {}
TREHunSpellHelper::~TREHunSpellHelper() { delete frm.data(); }

void TREHunSpellHelper::Check(QWidget* Editor) {
    const bool Html = TMSHTMLControlParser::IsHtmlEditor(Editor);
    // Drops the engine and parser on every way out, including an exception from the parser's
    // Initialize. The dialog is not touched, so a repeated pass can use it again.
    struct TCleanUp {
        TREHunSpellHelper* H;
        ~TCleanUp() {
            H->FParsingEngine.reset();
            H->FParser.reset();
        }
    } CleanUp{this};
    if (Html) FParser = std::make_unique<TMSHTMLControlParser>();
    else FParser = std::make_unique<TWinAPIControlParser>();
    FParsingEngine = std::make_unique<TMainParsingEngine>();
    FParser->Initialize(Editor);
    FParsingEngine->Initialize(FParser.get(), 2);
    auto* HtmlParser = Html ? static_cast<TMSHTMLControlParser*>(FParser.get()) : nullptr;
    int Line = 0;
    int Lines = 0;
    if (HtmlParser) {
        Lines = HtmlParser->GetLinesCount();
        if (Lines <= 0) return;
        // Initialize covered the whole document; from here the HTML editor is walked one block at
        // a time.
        HtmlParser->GetLineText(0);
    }
    for (;;) {
        FWord = FParsingEngine->NextWord(FParser.get());
        // For the HTML editor an empty word means only the end of this block, which may itself be
        // empty; for an edit control it ends the check.
        if (FWord.isEmpty()) {
            if (HtmlParser && !FREHunSpell->FCancelled && !FREHunSpell->FDictChanged && Line + 1 < Lines) {
                HtmlParser->GetLineText(++Line);
                continue;
            }
            break;
        }
        if (!CheckCurrentWord() || FREHunSpell->FCancelled || FREHunSpell->FDictChanged) break;
    }
}

bool TREHunSpellHelper::CheckCurrentWord() {
    TSpell& S = GetSpell();
    if (S.FIgnore.Contains(FWord) || S.CustomDict().Contains(FWord)) return true;
    QString Corrected = FWord;
    if (S.Replace(Corrected)) {
        // ReplaceWord acts on the selection, so the word is selected even though no dialog is
        // shown.
        FParser->SelectWord(int(FWord.size()));
        FParser->CenterSelection();
        FParser->ReplaceWord(Corrected);
        return true;
    }
    if (S.Spell(FWord)) return true;
    RVHunSpellPrepare(frm, FWord);
    FParser->SelectWord(int(FWord.size()));
    FParser->CenterSelection();
    const int R = RVHunSpellShow(frm);
    if (R == mrRetry) {
        FREHunSpell->FDictChanged = true;
        return false;
    }
    const QString NewWord = frm ? frm->NewWord() : QString();
    FREHunSpell->DoSpellFormAction(R, FWord, NewWord);
    switch (R) {
    // The position is not moved past the word here or for mrNoToAll. With the HTML parser it
    // stands at the word's start, so the word is read again and meets the lookups at the top.
    case mrOk: S.CustomDict().Add(FWord); break;
    case mrCancel:
    case mrNone:
        FREHunSpell->FCancelled = true;
        return false;
    // Ignoring once stores nothing, so the walk has to step over the word itself: a 4-letter word
    // selected at column 6 continues from column 10.
    case mrNo: {
        int Col = 0, Line = 0;
        FParser->GetPosition(Col, Line);
        FParser->SetPosition(Col + int(FWord.size()), Line);
        break;
    }
    case mrNoToAll: S.FIgnore.Add(FWord); break;
    case mrYesToAll:
        // The stored correction is for later occurrences, which S.Replace handles above without
        // the dialog; this one is replaced here.
        S.AddCorrection(FWord, NewWord);
        FParser->ReplaceWord(NewWord);
        break;
    case mrYes: FParser->ReplaceWord(NewWord); break;
    default: break;
    }
    return true;
}
