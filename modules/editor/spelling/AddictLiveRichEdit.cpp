/*
 * Underlines misspelled words in a Qt text editor and offers a popup menu for the word under the
 * mouse or caret. An event filter drives it: a paint event checks the visible lines that are dirty
 * or whose text differs from the cached copy, then shows the errors as extra selections of the
 * widget. Option changes switch watching on or off or ask for a repaint; the checking itself waits
 * for the paint. A line here is one text block, and the line cache is indexed by block number. The
 * subclass at the end installs the filters and detaches when the window is destroyed.
 */
#include "modules/editor/spelling/AddictLiveRichEdit.h"

#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/MainParsingEngine.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/StringParser.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/editor/spelling/WinAPIControlParser.h"

#include "ui/foundation/VexaApplication.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Our extra selections carry this property, so the owner's stay.
constexpr int LiveEditMarkProperty = QTextFormat::UserProperty + 0x5E12;

QTextDocument* LiveEditDocument(const QWidget* W) {
    if (auto* P = qobject_cast<const QPlainTextEdit*>(W)) return P->document();
    if (auto* T = qobject_cast<const QTextEdit*>(W)) return T->document();
    return nullptr;
}

// Scroll areas paint in their viewport and cursorForPosition counts from it, so filters, updates
// and positions go through this widget. Other widgets stand for themselves.
QWidget* LiveEditViewport(QWidget* W) {
    if (auto* A = qobject_cast<QAbstractScrollArea*>(W)) return A->viewport();
    return W;
}

QTextCursor LiveEditCursorAt(QWidget* W, const QPoint& P) {
    if (auto* E = qobject_cast<QPlainTextEdit*>(W)) return E->cursorForPosition(P);
    if (auto* T = qobject_cast<QTextEdit*>(W)) return T->cursorForPosition(P);
    return QTextCursor();
}

QRect LiveEditCursorRect(QWidget* W, const QTextCursor& C) {
    if (auto* E = qobject_cast<QPlainTextEdit*>(W)) return E->cursorRect(C);
    if (auto* T = qobject_cast<QTextEdit*>(W)) return T->cursorRect(C);
    return QRect();
}

QTextCursor LiveEditTextCursor(QWidget* W) {
    if (auto* E = qobject_cast<QPlainTextEdit*>(W)) return E->textCursor();
    if (auto* T = qobject_cast<QTextEdit*>(W)) return T->textCursor();
    return QTextCursor();
}

QList<QTextEdit::ExtraSelection> LiveEditExtraSelections(QWidget* W) {
    if (auto* E = qobject_cast<QPlainTextEdit*>(W)) return E->extraSelections();
    if (auto* T = qobject_cast<QTextEdit*>(W)) return T->extraSelections();
    return {};
}

void LiveEditSetExtraSelections(QWidget* W, const QList<QTextEdit::ExtraSelection>& S) {
    if (auto* E = qobject_cast<QPlainTextEdit*>(W)) E->setExtraSelections(S);
    else if (auto* T = qobject_cast<QTextEdit*>(W)) T->setExtraSelections(S);
}

bool LiveEditReadOnly(const QWidget* W) {
    if (auto* E = qobject_cast<const QPlainTextEdit*>(W)) return E->isReadOnly();
    if (auto* T = qobject_cast<const QTextEdit*>(W)) return T->isReadOnly();
    if (auto* L = qobject_cast<const QLineEdit*>(W)) return L->isReadOnly();
    return false;
}

bool LiveEditIsEdit(const QWidget* W) {
    return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QPlainTextEdit*>(W) ||
           qobject_cast<const QTextEdit*>(W);
}

// The words of a line that the checker rejects, as columns from 0.
template <class F> void LiveEditWords(TMainParsingEngine& Engine, const QString& Text, F&& OnWord) {
    // OnWord receives each word the engine returns, and the callers do their own IsWordCorrect
    // test. Returning false from OnWord ends the walk.
    QString Copy = Text;
    TStringParser P;
    P.Initialize(&Copy);
    Engine.Initialize(&P, 2);
    for (QString W = Engine.NextWord(&P); !W.isEmpty(); W = Engine.NextWord(&P)) {
        int Col = 0, Line = 0;
        P.GetPosition(Col, Line);
        // After a word the parser's column, less one, is the exclusive end of that word. In "a teh
        // b" a column of 6 gives End 5 and, with three letters, Start 2.
        const int End = Col - 1;
        if (!OnWord(W, End - int(W.size()), End)) break;
    }
}

} // namespace

TAddictLiveRichEdit::TAddictLiveRichEdit() = default;

TAddictLiveRichEdit::~TAddictLiveRichEdit() {
    if (FHandle) {
        FHandle->removeEventFilter(this);
        LiveEditViewport(FHandle)->removeEventFilter(this);
        const bool Was = FWatchSpelling;
        // With watching off, ShowMarks wants no marks and so strips ours from the widget, leaving
        // the owner's selections in place.
        FWatchSpelling = false;
        if (Was) ShowMarks();
    }
}

void TAddictLiveRichEdit::OptionsChanged() {
    if (FLiveOptions) UpdateWatching();
}

void TAddictLiveRichEdit::RecheckAll() {
    if (FWatchSpelling && HandleValid()) {
        MarkAllDirty();
        Repaint();
    }
}

// The editor inside FEdit can be replaced by another child, so it is looked up again before use
// and the speller moves to it if it changed.
void TAddictLiveRichEdit::RefreshHandle() {
    if (FHandle && FEdit) {
        QWidget* W = FindRichEditWindow();
        if (W != FHandle) SetWindowHandle(W);
    }
}

bool TAddictLiveRichEdit::HandleValid() {
    RefreshHandle();
    return FHandle != nullptr;
}

void TAddictLiveRichEdit::ResetDrawDeltas() {
    // Entries are null for lines that were never checked, because the list grows ahead of the
    // checking.
    for (auto& L : FLineList)
        if (L) L->DrawDelta = 0;
}

void TAddictLiveRichEdit::MarkAllDirty() {
    for (auto& L : FLineList)
        if (L) L->Dirty = true;
}

// Watching needs a checker, the live option, a window, and a writable text unless read-only texts
// are allowed. An unchanged result returns at once, so setters may call this freely.
void TAddictLiveRichEdit::UpdateWatching() {
    const bool Watch = FHunSpell && FLiveSpelling && FHandle && (!LiveEditReadOnly(FHandle) || FLiveReadOnly);
    if (Watch == FWatchSpelling) return;
    FWatchSpelling = Watch;
    if (!Watch) {
        // FWatchSpelling is already false here, which is what makes ShowMarks remove the marks
        // instead of drawing them again.
        FLineList.clear();
        ShowMarks();
    }
    Repaint();
}

bool TAddictLiveRichEdit::IsWordCorrect(const QString& Word) { return GetSpell().Spell(Word); }

void TAddictLiveRichEdit::DoBeginEditing() {
    if (FOnBeginEditing) FOnBeginEditing(FEdit ? static_cast<QObject*>(FEdit.data()) : this);
}

bool TAddictLiveRichEdit::EditIsMSHTML() const { return FEditIsMSHTML; }

QWidget* TAddictLiveRichEdit::FindRichEditWindow() const {
    if (!FEdit) return nullptr;
    if (LiveEditIsEdit(FEdit)) return FEdit;
    // findChildren searches all levels, so an editor nested inside a composite control is found.
    // Without one the control itself becomes the window.
    const QList<QWidget*> Children = FEdit->findChildren<QWidget*>();
    for (QWidget* C : Children)
        if (qobject_cast<QPlainTextEdit*>(C) || qobject_cast<QTextEdit*>(C)) return C;
    return FEdit;
}

void TAddictLiveRichEdit::SetWinControl(QWidget* Control) {
    // FEdit has to be set before SetWindowHandle, which compares the window with the one found
    // through FEdit and drops FEdit if they differ.
    FEdit = Control;
    if (!Control) {
        SetWindowHandle(nullptr);
        return;
    }
    FEditIsMSHTML = TMSHTMLControlParser::IsHtmlEditor(Control);
    FStringParser = std::make_unique<TStringParser>();
    if (FEditIsMSHTML) FAPIParser = std::make_unique<TMSHTMLControlParser>();
    else FAPIParser = std::make_unique<TWinAPIControlParser>();
    SetWindowHandle(FindRichEditWindow());
}

void TAddictLiveRichEdit::SetWindowHandle(QWidget* Window) {
    if (FEdit && Window != FindRichEditWindow()) FEdit = nullptr;
    if (FHandle) {
        // The old window loses its marks.
        const bool Was = FWatchSpelling;
        FWatchSpelling = false;
        if (Was) ShowMarks();
        FWatchSpelling = Was;
        LiveEditViewport(FHandle)->update();
    }
    if (FHandle) disconnect(LiveEditDocument(FHandle), nullptr, this, nullptr);
    FHandle = Window;
    FLineList.clear();
    FShown.clear();
    FShownCursors.clear();
    // Starting from false makes UpdateWatching see a change if the new window is to be watched;
    // otherwise it would return without asking for the first paint.
    FWatchSpelling = false;
    if (QTextDocument* D = LiveEditDocument(Window)) {
        // A bulk change may collapse the shown selections: they are made anew.
        connect(D, &QTextDocument::contentsChange, this, [this](int, int Removed, int Added) {
            // Emptying FShown but not FShownCursors makes their sizes differ, so ShowMarks cannot
            // take its early return, even when no mark is wanted. Typing one character (0 removed,
            // 1 added) leaves the marks alone.
            if (Removed > 1 || Added > 1) FShown.clear();
        });
    }
    UpdateWatching();
}

void TAddictLiveRichEdit::SetLiveSpelling(bool Value) {
    FLiveSpelling = Value;
    UpdateWatching();
}

void TAddictLiveRichEdit::SetLiveCorrect(bool Value) {
    FLiveCorrect = Value;
    UpdateWatching();
}

void TAddictLiveRichEdit::SetLiveSpellingOptions(bool Value) {
    FLiveOptions = Value;
    UpdateWatching();
}

void TAddictLiveRichEdit::SetLiveSpellingReadOnly(bool Value) {
    FLiveReadOnly = Value;
    UpdateWatching();
}

void TAddictLiveRichEdit::SetHunSpell(TREHunSpell* Checker) {
    if (Checker == FHunSpell) return;
    FHunSpell = Checker;
    UpdateWatching();
}

void TAddictLiveRichEdit::SetLiveSpellingColor(const QColor& Color) {
    if (Color == FLiveColor) return;
    FLiveColor = Color;
    // The comparison in ShowMarks covers positions, not colours. Without this it would find the
    // marks unchanged and keep the old colour.
    FShown.clear();
    ShowMarks();
    Repaint();
}

void TAddictLiveRichEdit::Repaint() {
    if (FHandle) LiveEditViewport(FHandle)->update();
}

void TAddictLiveRichEdit::CheckLine(int Line, TLineCache& Cache, const QString& Text, int Caret, bool HasFocus) {
    Q_UNUSED(Line);
    ++FLinesChecked;
    Cache.OldLine = Text;
    Cache.SpellingErrors.clear();
    Cache.DrawDelta = 0;
    bool StillTyping = false;
    TMainParsingEngine* Engine = FHunSpell ? FHunSpell->FParsingEngine.get() : nullptr;
    TMainParsingEngine Own;
    if (!Engine) Engine = &Own;
    // Text beyond MaxCheckedLine characters gets no marks; ContextMenuAt applies the same limit,
    // so both see the same words.
    LiveEditWords(*Engine, Text.left(MaxCheckedLine), [&](const QString& W, int Start, int End) {
        if (IsWordCorrect(W)) return true;
        // The word the user may still be typing is left alone.
        if (End == Caret && HasFocus) StillTyping = true;
        else Cache.SpellingErrors.push_back({Start, End});
        return true;
    });
    // A skipped word keeps the line dirty, so a later paint checks it again although its text is
    // the same. With "teh" at 2 to 5 and the caret at 5 in a focused editor, the mark waits until
    // the caret has moved or the focus is lost.
    Cache.Dirty = StillTyping;
}

// Finds the blocks at the top and bottom edge of the viewport. A wrapped paragraph counts as one
// line, and the result is false for widgets without a document, such as a line edit.
bool TAddictLiveRichEdit::VisibleLines(int& First, int& Last) const {
    if (!FHandle || !LiveEditDocument(FHandle)) return false;
    QWidget* V = LiveEditViewport(FHandle);
    const QTextBlock A = LiveEditCursorAt(FHandle, QPoint(0, 0)).block();
    const QTextBlock B = LiveEditCursorAt(FHandle, QPoint(0, V->height())).block();
    if (!A.isValid()) return false;
    First = A.blockNumber();
    Last = B.isValid() ? qMax(First, B.blockNumber()) : First;
    return true;
}

void TAddictLiveRichEdit::PaintSpellingMarks() {
    // HandleValid may move to another window and work out FWatchSpelling anew, so that flag is
    // tested after it.
    if (!FLiveSpelling || !FHunSpell || !HandleValid() || !FWatchSpelling) return;
    QTextDocument* D = LiveEditDocument(FHandle);
    int First = 0, Last = 0;
    if (!D || !VisibleLines(First, Last)) return;
    QElapsedTimer Clock;
    Clock.start();
    if (First != FLastFirstLine) {
        // Scrolled: the whole window is painted again.
        FLastFirstLine = First;
        LiveEditViewport(FHandle)->update();
    }
    const QTextCursor Sel = LiveEditTextCursor(FHandle);
    const int CaretPos = Sel.selectionStart();
    QWidget* Focus = QApplication::focusWidget();
    const bool HasFocus = Focus && (Focus == FHandle || FHandle->isAncestorOf(Focus));
    // Makes every index up to Last valid, with spare entries to avoid growing at each scroll step:
    // Last 40 in an empty list gives 104 entries.
    if (Last >= int(FLineList.size())) FLineList.resize(size_t(Last + 64));
    QTextBlock B = D->findBlockByNumber(First);
    for (int Line = First; B.isValid() && Line <= Last; B = B.next(), ++Line) {
        if (!B.isVisible()) continue;
        auto& Entry = FLineList[size_t(Line)];
        if (!Entry) Entry = std::make_unique<TLineCache>();
        const QString Text = B.text();
        // Comparing the text also covers inserted and deleted lines: the blocks after them then
        // meet the cache entry of a different line and are checked again if the text differs.
        if (Entry->Dirty || Entry->OldLine != Text) {
            // length() counts the block separator, so a caret at the end of the line still belongs
            // to it. A block at 10 with five characters has length 6, and a caret at 15 gives
            // column 5.
            const int Caret = CaretPos >= B.position() && CaretPos < B.position() + B.length()
                                  ? CaretPos - B.position()
                                  : -1;
            CheckLine(Line, *Entry, Text, Caret, HasFocus);
        }
        // The rest is marked at a later paint.
        if (Clock.elapsed() > MaxCheckMilliseconds) {
            // Cutting Last here keeps ShowMarks to the lines this pass has reached.
            Last = Line;
            break;
        }
    }
    ShowMarks(First, Last, true);
}

// Gives our marks as start and length in document positions, read back from the widget itself
// rather than from FShown.
QVector<std::pair<int, int>> TAddictLiveRichEdit::Marks() const {
    QVector<std::pair<int, int>> R;
    for (const QTextEdit::ExtraSelection& S : LiveEditExtraSelections(FHandle))
        if (S.format.hasProperty(LiveEditMarkProperty))
            R.push_back({S.cursor.selectionStart(), S.cursor.selectionEnd() - S.cursor.selectionStart()});
    return R;
}

void TAddictLiveRichEdit::ShowMarks() {
    // A Last below First stands for no lines, which leaves the list of wanted marks empty.
    int First = 0, Last = -1;
    if (FWatchSpelling && !VisibleLines(First, Last)) Last = -1;
    ShowMarks(First, Last, false);
}

void TAddictLiveRichEdit::ShowMarks(int First, int Last, bool Checked) {
    if (!FHandle) return;
    QTextDocument* D = LiveEditDocument(FHandle);
    if (!D) return;
    // The marks of the visible lines whose text is still the one checked.
    std::vector<std::array<int, 3>> Want;
    if (FWatchSpelling && Last >= First) {
        QTextBlock B = D->findBlockByNumber(First);
        for (int Line = First; B.isValid() && Line <= Last; B = B.next(), ++Line) {
            if (Line >= int(FLineList.size()) || !FLineList[size_t(Line)]) continue;
            const TLineCache& C = *FLineList[size_t(Line)];
            if (C.SpellingErrors.isEmpty() || (!Checked && C.OldLine != B.text())) continue;
            for (const auto& E : C.SpellingErrors) Want.push_back({Line, E.first, E.second});
        }
    }
    // The shown selections follow the text by themselves: unchanged marks
    // are left as they are.
    // A selection follows the text, and grows with what is typed at its end:
    // one that no longer covers its word is made anew.
    const auto Covers = [D](const QTextCursor& C, const std::array<int, 3>& M) {
        const QTextBlock B = D->findBlockByNumber(M[0]);
        return C.selectionStart() == B.position() + M[1] && C.selectionEnd() == B.position() + M[2];
    };
    // Painting comes through here each time, so unchanged marks must leave the widget's selections
    // alone. The cursors are compared too, since edits can move them while line and columns stay
    // equal.
    if (Want == FShown && FShownCursors.size() == FShown.size()) {
        bool Intact = true;
        for (size_t i = 0; i < FShown.size() && Intact; ++i) Intact = Covers(FShownCursors[i], FShown[i]);
        if (Intact) return;
    }
    QList<QTextEdit::ExtraSelection> New;
    // setExtraSelections replaces the whole list, so the selections of others are carried over
    // first.
    for (const QTextEdit::ExtraSelection& S : LiveEditExtraSelections(FHandle))
        if (!S.format.hasProperty(LiveEditMarkProperty)) New << S;
    QTextCharFormat Mark;
    Mark.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    Mark.setUnderlineColor(FLiveColor);
    Mark.setProperty(LiveEditMarkProperty, true);
    std::vector<QTextCursor> Cursors;
    Cursors.reserve(Want.size());
    size_t k = 0;
    for (const auto& M : Want) {
        // Both lists are in line order: a mark shown already keeps its selection.
        while (k < FShown.size() && FShown[k] < M) ++k;
        QTextEdit::ExtraSelection S;
        if (k < FShown.size() && FShown[k] == M && k < FShownCursors.size() && Covers(FShownCursors[k], M)) {
            S.cursor = FShownCursors[k];
        } else {
            const QTextBlock B = D->findBlockByNumber(M[0]);
            S.cursor = QTextCursor(D);
            S.cursor.setPosition(B.position() + M[1]);
            S.cursor.setPosition(B.position() + M[2], QTextCursor::KeepAnchor);
        }
        S.format = Mark;
        Cursors.push_back(S.cursor);
        New << S;
    }
    // FShown and FShownCursors are replaced together, after the loop that still reads the old
    // ones: cursor i belongs to mark i.
    FShown = std::move(Want);
    FShownCursors = std::move(Cursors);
    LiveEditSetExtraSelections(FHandle, New);
}

// Takes a point in viewport coordinates and returns true if a misspelled word was there and the
// popup was shown, whatever the answer. The search uses its own engine and rereads the line
// instead of relying on cached errors.
bool TAddictLiveRichEdit::ContextMenuAt(const QPoint& ViewportPos) {
    if (!FWatchSpelling || !HandleValid()) return false;
    QWidget* V = LiveEditViewport(FHandle);
    if (!V->rect().contains(ViewportPos)) return false;
    const QTextCursor Saved = LiveEditTextCursor(FHandle);
    const QTextCursor Under = LiveEditCursorAt(FHandle, ViewportPos);
    if (Under.isNull()) return false;
    const QTextBlock B = Under.block();
    const int Offset = Under.position() - B.position();
    TMainParsingEngine Engine;
    QString Hit;
    int HitStart = 0, HitEnd = 0;
    LiveEditWords(Engine, B.text().left(MaxCheckedLine), [&](const QString& W, int Start, int End) {
        // Words come from left to right, so once one starts beyond the offset no later word can be
        // hit.
        if (Start > Offset) return false;
        if (IsWordCorrect(W)) return true;
        // The end is included, so a caret directly behind the word still hits it: a word at 2 to 5
        // answers to offsets 2, 3, 4 and 5.
        if (Offset >= Start && Offset <= End) {
            Hit = W;
            HitStart = Start;
            HitEnd = End;
            return false;
        }
        return true;
    });
    if (Hit.isEmpty()) return false;
    // The word's place on the screen, then the user's selection back.
    FAPIParser->Initialize(FHandle);
    const int Column = FEditIsMSHTML ? HitEnd + 1 : HitEnd;
    FAPIParser->SetPosition(Column, B.blockNumber());
    FAPIParser->SelectWord(HitEnd - HitStart);
    const QRect R = FAPIParser->GetSelectionScreenPosition();
    // Measuring needed the word selected. Anchor and position are restored separately, so a
    // selection made backwards keeps its direction.
    TWinAPIControlParser::SetSelOf(FHandle, Saved.anchor(), Saved.position());
    QString Word = Hit;
    const TSpellPopupOption Answer = FHunSpell->ShowPopupMenu(FHandle, R.left(), R.bottom(), Word);
    if (Answer == spAdded) {
        MarkAllDirty();
        Repaint();
    } else if (Answer == spReplace) {
        // The user's selection was put back before the popup, so the word must be selected again
        // for ReplaceWord.
        FAPIParser->SetPosition(Column, B.blockNumber());
        FAPIParser->SelectWord(HitEnd - HitStart);
        DoBeginEditing();
        FAPIParser->ReplaceWord(Word);
        // The caret goes behind the new word, using its own length: a block at 10, a word starting
        // at 2 and a five-letter replacement give 17.
        const int After = B.position() + HitStart + int(Word.size());
        TWinAPIControlParser::SetSelOf(FHandle, After, After);
    }
    Repaint();
    return true;
}

bool TAddictLiveRichEdit::eventFilter(QObject* Watched, QEvent* E) {
    if (!FHandle) return false;
    QWidget* V = LiveEditViewport(FHandle);
    try {
        switch (E->type()) {
        case QEvent::Paint:
            if (Watched == V && FWatchSpelling && !FInPaint) {
                // The flag stops a nested paint from checking again. It is also cleared in the
                // catch block, because an exception skips the reset below.
                FInPaint = true;
                PaintSpellingMarks();
                FInPaint = false;
            }
            break;
        case QEvent::Resize:
            if (Watched == V) V->update();
            break;
        case QEvent::FocusOut:
            if (Watched == FHandle && FWatchSpelling) {
                // The word at the caret gets its mark now.
                MarkAllDirty();
                V->update();
            }
            break;
        case QEvent::ContextMenu:
            // Watched is not tested here because the mouse point is mapped from global
            // coordinates, which works for the window and its viewport alike.
            if (FWatchSpelling) {
                auto* C = static_cast<QContextMenuEvent*>(E);
                QPoint P;
                if (C->reason() == QContextMenuEvent::Keyboard)
                    P = LiveEditCursorRect(FHandle, LiveEditTextCursor(FHandle)).topLeft() + QPoint(1, 1);
                else
                    P = V->mapFromGlobal(C->globalPos());
                // Returning true swallows the event, so the editor's own menu does not appear as
                // well.
                if (ContextMenuAt(P)) return true;
            }
            break;
        case QEvent::ReadOnlyChange:
            if (Watched == FHandle) UpdateWatching();
            break;
        case QEvent::Destroy:
            break;
        default: break;
        }
    } catch (...) {
        // As an exception in a window procedure: to the application's handler.
        FInPaint = false;
        // The bare throw is valid because the lambda runs inside the handler; it hands the current
        // exception on to DeliverGuarded.
        TVexaApplication::DeliverGuarded(Watched, E, [] {
            throw;
            return false;
        });
        return true;
    }
    return false;
}

TAddictRichEditSubclass::~TAddictRichEditSubclass() {
    if (FSubclassHandle) {
        FSubclassHandle->removeEventFilter(this);
        LiveEditViewport(FSubclassHandle)->removeEventFilter(this);
    }
}

// FSubclassHandle remembers which window carries the filters. They come off the old window before
// the base class changes FHandle and go onto the new one afterwards.
void TAddictRichEditSubclass::SetWindowHandle(QWidget* Window) {
    if (FSubclassHandle) {
        FSubclassHandle->removeEventFilter(this);
        LiveEditViewport(FSubclassHandle)->removeEventFilter(this);
        disconnect(FSubclassHandle, nullptr, this, nullptr);
    }
    TAddictLiveRichEdit::SetWindowHandle(Window);
    FSubclassHandle = Window;
    if (Window) {
        Window->installEventFilter(this);
        LiveEditViewport(Window)->installEventFilter(this);
        // The window going away detaches the speller.
        connect(Window, &QObject::destroyed, this, [this] {
            // The editor is already being destroyed, so the fields are reset directly;
            // SetWindowHandle would still reach for the old window's viewport and marks.
            FSubclassHandle = nullptr;
            FHandle = nullptr;
            FEdit = nullptr;
            FWatchSpelling = false;
            FLineList.clear();
        });
    }
}
