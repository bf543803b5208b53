// The editor's word and character counts for the owner's status bar, and
// the marks of the notes module's search in the shown page. Marking runs in
// short slices on a timer so that a long page never blocks the window;
// entering the editor takes the marks away again.

#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/TextCounts.h"
#include "core/utils/FindExpression.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <climits>
#include <map>

namespace {

// Entering the editor (focus or click) ends the search marks.
class TRichEditMarksEnterFilter : public QObject {
public:
    TRichEditMarksEnterFilter(TRichEditFrame* Frame, QObject* Parent) : QObject(Parent), FFrame(Frame) {}
    // Runs before the watched widget handles the event, so the marks are already gone when the
    // click places the caret. The event is passed on, not consumed.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::FocusIn || E->type() == QEvent::MouseButtonPress) FFrame->RichViewEditEnter();
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

// The editor's events and drawing held for one marking slice or one removal
// of marks, given back however the work ends.
class TRichEditMarksHold {
public:
    // Moves the three handlers out of the editor and notes its modified, read-only and update
    // states. While the hold lives, formatting work raises no change, selection or caret handler.
    // With PanelFrozen set, painting is left to whoever froze the panel, here and in the
    // destructor.
    TRichEditMarksHold(TRichViewEdit* Editor, bool PanelFrozen)
        : FEditor(Editor), FChange(std::move(Editor->OnChange)), FSelect(std::move(Editor->OnSelect)),
          FCaret(std::move(Editor->OnCaretMove)), FModified(Editor->Modified()), FReadOnly(Editor->isReadOnly()),
          FUpdates(Editor->updatesEnabled()), FPanelFrozen(PanelFrozen) {
        // A moved-from std::function has an unspecified state, so each handler is emptied
        // explicitly.
        Editor->OnChange = nullptr;
        Editor->OnSelect = nullptr;
        Editor->OnCaretMove = nullptr;
        if (!FPanelFrozen) Editor->setUpdatesEnabled(false);
        Editor->setReadOnly(false);
    }
    // Runs on every way out of the scope, an exception included. The old modified flag is put
    // back, so adding or removing marks does not by itself turn the note into an edited one.
    ~TRichEditMarksHold() {
        FEditor->OnChange = std::move(FChange);
        FEditor->OnSelect = std::move(FSelect);
        FEditor->OnCaretMove = std::move(FCaret);
        FEditor->SetModified(FModified);
        FEditor->setReadOnly(FReadOnly);
        if (!FPanelFrozen) FEditor->setUpdatesEnabled(FUpdates);
    }
    // A copy would hand the same handlers and states back a second time.
    TRichEditMarksHold(const TRichEditMarksHold&) = delete;
    TRichEditMarksHold& operator=(const TRichEditMarksHold&) = delete;

private:
    TRichViewEdit* FEditor;
    std::function<void()> FChange, FSelect, FCaret;
    bool FModified, FReadOnly, FUpdates, FPanelFrozen;
};

// The most text the hits of one marking slice span (see MarkStep).
constexpr int RichEditMarksSliceSpan = 65536;

} // namespace

// Milliseconds one slice may take before MarkStep gives control back. It returns a reference to
// the static, so a caller can change the budget for all frames.
int& TRichEditFrame::MarkSliceBudget() {
    static int Ms = 200;
    return Ms;
}

// Needs the two timers and the editor to exist already. The Replace action is optional.
void TRichEditFrame::SetupMarks() {
    QObject::connect(CountWordsTimer, &QTimer::timeout, this, [this] { CountWordsTimerTimer(); });
    QObject::connect(MarkTimer, &QTimer::timeout, this, [this] { MarkTimerTimer(); });
    RichViewEdit->OnSelect = [this] { RichViewEditSelect(); };
    // Owned by the editor and installed twice: focus events reach the editor widget itself, while
    // mouse presses arrive at its viewport.
    auto* Enter = new TRichEditMarksEnterFilter(this, RichViewEdit);
    RichViewEdit->installEventFilter(Enter);
    RichViewEdit->viewport()->installEventFilter(Enter);
    if (Replace) QObject::connect(Replace, &QAction::triggered, this, [this] { ReplaceExecute(); });
}

// ---- counts ------------------------------------------------------------------------------

QString TRichEditFrame::CountedText(bool WholeWithoutSelection) const {
    // A selection wins over the page. Without one the result is the whole page or, if the caller
    // did not ask for it, an empty string. selectedText() parts paragraphs with U+2029, so a
    // selection of "ab" and "cd" in two paragraphs becomes "ab\r\ncd".
    const QTextCursor C = RichViewEdit->textCursor();
    QString T;
    if (C.hasSelection())
        T = C.selectedText();
    else if (WholeWithoutSelection)
        T = RichViewEdit->document()->toPlainText();
    // Paragraph ends are a line break, pictures and boxes no text.
    T.replace(QChar(0x2029), QStringLiteral("\r\n"));
    T.replace(QChar(0x2028), u'\n');
    // The document holds U+FFFC in the place of each embedded object; left in, every picture would
    // count as a character.
    T.remove(QChar(QChar::ObjectReplacementCharacter));
    return T;
}

// Counts the selection if there is one, otherwise the page. Unlike CountWords it only stores the
// numbers and calls no handler.
void TRichEditFrame::CountChars() {
    int All = 0, NoSpaces = 0;
    CharCount(CountedText(true), All, NoSpaces);
    FCharsCount = All;
    FCharsNoSpaces = NoSpaces;
}

// Stopping the timer first gives one count per restart. The page is counted even when text is
// selected, because the handler receives both numbers; the selected count is 0 without a
// selection.
void TRichEditFrame::CountWords() {
    CountWordsTimer->stop();
    QString Whole = RichViewEdit->document()->toPlainText();
    Whole.remove(QChar(QChar::ObjectReplacementCharacter));
    FWordsCount = WordCount(Whole.replace(QChar(0x2028), u'\n'));
    FSelectedWordsCount = RichViewEdit->textCursor().hasSelection() ? WordCount(CountedText(false)) : 0;
    if (OnWordsCounted) OnWordsCounted(FWordsCount, FSelectedWordsCount);
}

// While the owner is hidden nothing is counted: the old numbers stay, and the timer rests until
// the next RestartWordCount.
void TRichEditFrame::CountWordsTimerTimer() {
    if (OwnerHidden && OwnerHidden()) {
        CountWordsTimer->stop();
        return;
    }
    CountWords();
}

void TRichEditFrame::RichViewEditSelect() { RestartWordCount(); }

// Starting a running QTimer begins its interval anew, so a burst of selection changes ends in a
// single count after the last one.
void TRichEditFrame::RestartWordCount() { CountWordsTimer->start(); }

// ---- find terms --------------------------------------------------------------------------

void TRichEditFrame::SetTextToFind(const QString& Value) {
    // MarkStep uses FMarkTerm as an index into the term list, so a running pass must end before
    // the list is replaced.
    StopMarking();
    // The text is also kept as typed, because MarkStep looks for it as a whole before it turns to
    // the single terms.
    FTextToFindStr = Value;
    QString T = ParseFindExpression(Value, true);
    // All three operators become the same separator, since each operand is marked whatever its
    // logic. A parsed "red || blue && green" gives the terms RED, BLUE and GREEN; without an
    // operator, each line is a term.
    for (const char* Op : {"||", "&&", "^^"}) T.replace(QLatin1String(Op), QStringLiteral("|"));
    // Lets MarkStep compare a term with the upper-cased whole text. No hit is lost, as
    // QTextDocument::find ignores case unless told otherwise.
    T = T.toUpper();
    const QStringList Parts = T.contains(u'|') ? T.split(u'|') : T.split(u'\n');
    FTextToFind.clear();
    // Blanks around an operator belong to no term; an empty term (a
    // leading NOT) marks nothing.
    for (const QString& Part : Parts)
        if (const QString Term = Part.trimmed(); !Term.isEmpty()) FTextToFind << Term;
    FFinding = !FTextToFind.isEmpty();
}

// ---- marking -----------------------------------------------------------------------------

void TRichEditFrame::StartMarking() {
    // Any earlier pass is dropped first. Nothing starts without terms or while the user is in the
    // editor. FMarked is left alone, so marks of an earlier pass are still known to ClearMarks.
    StopMarking();
    if (FTextToFind.isEmpty() || RichViewEdit->hasFocus()) return;
    FCancelMark = false;
    FMarking = true;
    FMarkFocusSet = false;
    // -1 stands for the whole search text, which is tried before term 0.
    FMarkTerm = -1;
    FMarkTermStart = true;
    FMarkCount = 0;
    // Any real hit lies above this, so the first one found becomes the topmost so far.
    FMarkMinTop = INT_MAX;
    FMarkMinText.clear();
    // The first slice runs at once, within this call; the timer is needed only for the later ones.
    MarkStep();
}

// Ends the pass but leaves the marks already made in the page; taking them away is the work of
// ClearMarks.
void TRichEditFrame::StopMarking() {
    FMarking = false;
    if (MarkTimer) MarkTimer->stop();
}

int TRichEditFrame::FirstHitTop(const QString& Term, QTextCursor* Hit) const {
    // Gives the top of the text line holding the term's first hit, in document coordinates, or -1
    // if there is none. Hit is written only on success and may be null.
    QTextDocument* Doc = RichViewEdit->document();
    const QTextCursor Found = Doc->find(Term, 0);
    if (Found.isNull() || !Found.hasSelection()) return -1;
    if (Hit) *Hit = Found;
    const QTextBlock B = Doc->findBlock(Found.selectionStart());
    int Top = int(Doc->documentLayout()->blockBoundingRect(B).top());
    if (const QTextLayout* L = B.layout()) {
        // Within a long paragraph the line counts, not the block: a block at 300 with the hit in a
        // line at y 36 gives 336.
        const QTextLine Line = L->lineForTextPosition(Found.selectionStart() - B.position());
        if (Line.isValid()) Top += int(Line.y());
    }
    return Top;
}

// Does one slice of the pass and starts the timer for the next if work is left. Between slices the
// place is kept in FMarkTerm, FMarkPos and FMarkTermStart, the topmost hit in FMarkMinTop and
// FMarkMinText. Focus gained between two slices ends the pass here, unless FMarkFocusSet is on.
void TRichEditFrame::MarkStep() {
    MarkTimer->stop();
    if (!FMarking) return;
    if (FCancelMark || (RichViewEdit->hasFocus() && !FMarkFocusSet) || FTextToFind.isEmpty()) {
        FMarking = false;
        return;
    }
    QElapsedTimer Budget;
    Budget.start();
    QScrollBar* VBar = RichViewEdit->verticalScrollBar();
    const int VPos = VBar->value();
    QTextDocument* Doc = RichViewEdit->document();
    const QString Whole = FTextToFindStr.toUpper();
    bool Finished = false;
    {
        // The inner scope matters: the handlers and painting must be given back before the code
        // below it scrolls, repaints and calls OnChange.
        TRichEditMarksHold Hold(RichViewEdit, FEditorFrozen);
        RichViewEdit->BeginUndoGroup(rvutStyle);
        // The marked style of each style met in this slice.
        std::map<int, std::pair<int, QTextCharFormat>> Marked;
        // The text a slice's hits span: the editor lays all of it out again
        // when the slice's undo step closes, so a slice covers at most so much.
        int SliceFrom = -1;
        // A cursor of its own formats the hits, so the visible caret and selection do not move.
        QTextCursor Writer(Doc);
        try {
            // At least one step a slice, so a slow machine still advances.
            do {
                if (FMarkTerm >= int(FTextToFind.size())) {
                    Finished = true;
                    break;
                }
                QString Term;
                // A term equal to the whole text stays empty and is skipped, because the round at
                // -1 has marked it. A search for one plain word is thus done once, not twice.
                if (FMarkTerm < 0)
                    Term = Whole;
                else if (FTextToFind[FMarkTerm] != Whole)
                    Term = FTextToFind[FMarkTerm];
                QTextCursor Found;
                if (!Term.isEmpty()) {
                    // Only a new term begins at position 0. A term cut off by the end of a slice
                    // goes on from FMarkPos.
                    if (FMarkTermStart) {
                        FMarkPos = 0;
                        FMarkTermStart = false;
                    }
                    Found = Doc->find(Term, FMarkPos);
                }
                if (!Found.isNull() && Found.hasSelection()) {
                    // The hit's pieces take their marked styles; the caret
                    // stays, so no caret handler runs per hit.
                    const int From = Found.selectionStart(), To = Found.selectionEnd();
                    struct TPiece { int From, To, StyleNo; QString Tag; };
                    // Collected before anything is written, because setting a format can split or
                    // merge the fragments being walked.
                    std::vector<TPiece> Pieces;
                    for (QTextBlock B = Doc->findBlock(From); B.isValid() && B.position() < To; B = B.next())
                        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
                            const QTextFragment Fr = I.fragment();
                            // Cuts the fragment to the hit. A hit from 10 to 18 over fragments 5
                            // to 12 and 12 to 30 gives the pieces 10 to 12 and 12 to 18, each with
                            // its own style.
                            const int A = std::max(From, Fr.position()), E = std::min(To, Fr.position() + Fr.length());
                            const QTextCharFormat CF = Fr.charFormat();
                            if (A >= E || CF.isImageFormat() || CF.objectType() != QTextFormat::NoObject) continue;
                            Pieces.push_back({A, E, RichViewEdit->Style().ValidTextNo(CF.intProperty(rvpStyleNo)),
                                              CF.stringProperty(rvpTag)});
                        }
                    TRVDocument& RV = RichViewEdit->RVData();
                    for (const TPiece& P : Pieces) {
                        // The conversion is done once per style and slice; further pieces in that
                        // style reuse the number and format.
                        auto M = Marked.find(P.StyleNo);
                        if (M == Marked.end()) {
                            const int No = RV.Style().ValidTextNo(RichViewEditStyleConversion(P.StyleNo, 500));
                            M = Marked.emplace(P.StyleNo, std::make_pair(No, RV.TextFormat(No))).first;
                        }
                        Writer.setPosition(P.From);
                        Writer.setPosition(P.To, QTextCursor::KeepAnchor);
                        // The stored format carries no tag. A piece with one gets a format built
                        // with it, otherwise marking would strip the tag from the text.
                        Writer.setCharFormat(P.Tag.isEmpty() ? M->second.second : RV.TextFormat(M->second.first, P.Tag));
                    }
                    // The next search starts behind this hit.
                    FMarkPos = To;
                    ++FMarkCount;
                    if (SliceFrom < 0) SliceFrom = From;
                    // In a do-while loop this jumps to the condition, so time and span are checked
                    // after every hit.
                    continue;
                }
                // Reached when the term has no further hit. Its first hit is looked up again to
                // find which term stands highest; on a tie the earlier term is kept.
                if (!Term.isEmpty()) {
                    const int Top = FirstHitTop(Term, nullptr);
                    if (Top >= 0) {
                        FMarked = true;
                        if (Top < FMarkMinTop) {
                            FMarkMinTop = Top;
                            FMarkMinText = Term;
                        }
                    }
                }
                // With two terms the index runs -1, 0, 1, and reaching 2 ends the pass.
                ++FMarkTerm;
                FMarkTermStart = true;
                if (FMarkTerm >= int(FTextToFind.size())) Finished = true;
            } while (!Finished && Budget.elapsed() < MarkSliceBudget() &&
                     (SliceFrom < 0 || FMarkPos - SliceFrom < RichEditMarksSliceSpan));
        } catch (...) {
            // The pass ends; what was marked stays and is removed on entry.
            Finished = true;
        }
        // Stands behind the catch, so the group opened above is closed after an exception too.
        RichViewEdit->EndUndoGroup();
        if (Finished) {
            FMarking = false;
            QTextCursor Hit;
            // The topmost hit is searched for afresh and selected. If there is none, the caret
            // goes to the start and the page keeps its scroll position.
            if (!FMarkMinText.isEmpty() && FirstHitTop(FMarkMinText, &Hit) >= 0) {
                RichViewEdit->setTextCursor(Hit);
            } else {
                RichViewEdit->SetSelection(0, 0);
                VBar->setValue(VPos);
            }
        } else {
            VBar->setValue(VPos);
        }
    }
    // Done after the hold has ended, when the editor can paint again.
    if (Finished && !FMarkMinText.isEmpty()) {
        RichViewEdit->ensureCursorVisible();
        RichViewEdit->viewport()->update();
    }
    FLinesValid = false;
    // The hold kept OnChange silent for every hit, so the owner is told once, at the end of a pass
    // that marked something.
    if (!Finished)
        MarkTimer->start();
    else if (FMarkCount > 0 && RichViewEdit->OnChange)
        RichViewEdit->OnChange();
}

// Gives each marked fragment its ordinary style back and keeps selection, scroll position and
// focus. Stale link marks are refreshed even if there was nothing to remove.
void TRichEditFrame::ClearMarks() {
    StopMarking();
    if (FMarked) {
        // A QPointer turns null if the widget is destroyed meanwhile, which the check before
        // setFocus relies on.
        QPointer<QWidget> Focused = QApplication::focusWidget();
        int Anchor = 0, Caret = 0;
        RichViewEdit->GetSelection(Anchor, Caret);
        const int Scroll = RichViewEdit->verticalScrollBar()->value();
        {
            TRichEditMarksHold Hold(RichViewEdit, FEditorFrozen);
            TRVDocument& RV = RichViewEdit->RVData();
            const TRVStyle& St = RV.Style();
            // Every block, table cells included; ranges first, since a new
            // format merges fragments.
            struct TMarkRange { int Position, Length, StyleNo; };
            std::vector<TMarkRange> Ranges;
            QTextDocument* Doc = RichViewEdit->document();
            for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next())
                for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
                    const QTextFragment Fr = I.fragment();
                    const int No = Fr.charFormat().intProperty(rvpStyleNo);
                    // A number outside the style table has no entry to look up, so the fragment is
                    // left as it is.
                    if (No < 0 || No >= int(St.TextStyles.size())) continue;
                    const TFontInfo& F = St.TextStyles[size_t(No)];
                    // Marked styles are known by this name prefix, and their NextStyleNo leads
                    // back to the style to restore.
                    if (!F.StyleName.startsWith(QLatin1String("MS_"))) continue;
                    Ranges.push_back({Fr.position(), Fr.length(), St.ValidTextNo(F.NextStyleNo)});
                }
            for (const TMarkRange& R : Ranges) {
                TRVItem Item;
                Item.Position = R.Position;
                Item.Length = R.Length;
                RV.SetItemStyle(Item, R.StyleNo);
            }
            // Must follow the loop: only when no text uses the marked styles any more can they
            // count as unused.
            RV.DeleteUnusedStyles(true, true, true);
            RichViewEdit->SetSelection(Anchor, Caret);
            RichViewEdit->verticalScrollBar()->setValue(Scroll);
        }
        if (Focused && Focused != QApplication::focusWidget()) Focused->setFocus();
        FMarked = false;
    }
    if (FLinksStale) RefreshLinkMarks();
}

// Comes with every focus gain and every click, so it must be cheap when nothing is marked. The
// pass is stopped even without marks, or a waiting timer would go on marking under the user's
// hands.
void TRichEditFrame::RichViewEditEnter() {
    CommitRecentFont();
    CancelMark();
    StopMarking();
    if (FMarked) ClearMarks();
}
