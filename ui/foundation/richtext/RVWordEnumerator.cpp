/*
 * Splits text into words and walks them through an editor's document. Run feeds RVNextWord one
 * paragraph after another, notes the place of the word found and hands it to ProcessWord, which
 * may replace it or end the walk. SelectCurrentWord relies on that noted place, so it is meant to
 * be called from within a step.
 */
#include "ui/foundation/richtext/RVWordEnumerator.h"

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool RVWordCharAt(const QString& Text, int I) {
    const QChar C = Text.at(I);
    return C.isLetterOrNumber() || C.isMark();
}

// Keeps a window open while a walk runs over its editor.
class TRVCloseBlocker : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::Close) {
            E->ignore();
            QApplication::beep();
            return true;
        }
        return QObject::eventFilter(Watched, E);
    }
};

} // namespace

// Works on its arguments alone, which lets the live spelling thread call it as well. Start and
// Length are set only on success: "a don't" searched from 1 gives 2 and 5.
bool RVNextWord(const QString& Text, int From, int& Start, int& Length) {
    const int N = int(Text.size());
    int I = qMax(0, From);
    while (I < N && !RVWordCharAt(Text, I)) ++I;
    if (I >= N) return false;
    int J = I;
    while (J < N) {
        if (RVWordCharAt(Text, J)) {
            ++J;
            continue;
        }
        const QChar C = Text.at(J);
        // The apostrophe needs a word character right behind it, so the closing quote of 'dogs'
        // ends the word.
        if ((C == u'\'' || C == QChar(0x2019)) && J + 1 < N && RVWordCharAt(Text, J + 1)) {
            ++J;
            continue;
        }
        break;
    }
    Start = I;
    Length = J - I;
    return true;
}

TRVWordEnumerator::~TRVWordEnumerator() = default;

void TRVWordEnumerator::Run(TRichViewEdit* Editor, bool FromStart) {
    FEditor = Editor;
    if (!Editor) return;
    // The editor may go while a step shows a dialog: the walk then ends.
    QPointer<TRichViewEdit> Guard = Editor;
    QPointer<QWidget> Window = Editor->window();
    TRVCloseBlocker Blocker;
    if (Window) Window->installEventFilter(&Blocker);
    QTextDocument* D = Editor->document();
    int Pos = FromStart ? 0 : Editor->textCursor().selectionStart();
    QTextBlock B = D->findBlock(Pos);
    int Offset = Pos - B.position();
    if (!FromStart && B.isValid()) {
        // From the caret: the start of the word it stands in.
        const QString T = B.text();
        while (Offset > 0 && Offset <= T.size() && RVWordCharAt(T, Offset - 1)) --Offset;
    }
    bool Go = true;
    while (Go && B.isValid()) {
        const QString Text = B.text();
        int Start = 0, Len = 0;
        if (!RVNextWord(Text, Offset, Start, Len)) {
            B = B.next();
            Offset = 0;
            continue;
        }
        FWordPos = B.position() + Start;
        FWordLen = Len;
        QString Word = Text.mid(Start, Len);
        bool Replace = false;
        // The step and the replacement may both change the document, so the paragraph is looked up
        // again by its number and its text read anew.
        const int BlockNo = B.blockNumber();
        Go = ProcessWord(Word, Replace);
        if (!Guard) {
            FEditor = nullptr;
            break;
        }
        if (Replace) {
            QTextCursor C(D);
            C.setPosition(FWordPos);
            C.setPosition(FWordPos + FWordLen, QTextCursor::KeepAnchor);
            C.insertText(Word);
            // The walk goes on behind the replacement and does not offer it again: "teh" replaced
            // by "their" moves Offset on by 5, not 3.
            Len = int(Word.size());
        }
        B = D->findBlockByNumber(BlockNo);
        Offset = Start + Len;
    }
    if (Window) Window->removeEventFilter(&Blocker);
}

void TRVWordEnumerator::SelectCurrentWord() {
    if (!FEditor) return;
    QTextCursor C(FEditor->document());
    C.setPosition(FWordPos);
    C.setPosition(FWordPos + FWordLen, QTextCursor::KeepAnchor);
    FEditor->setTextCursor(C);
}
