// What follows every change of the edited text, and the title an untitled
// note takes from its first line.

#include "modules/editor/RichEditFrame.h"

#include "core/items/Note.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The editor's focus loss, reported unless the focus stays with the editor
// or goes to its parent.
class TRichEditChangesExitFilter : public QObject {
public:
    TRichEditChangesExitFilter(TRichEditFrame* Frame, QObject* Parent) : QObject(Parent), FFrame(Frame) {}
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::FocusOut && FFrame->OnEditorExit) {
            auto* Editor = static_cast<QWidget*>(Watched);
            QWidget* To = QApplication::focusWidget();
            if (!(To && (To == Editor->parentWidget() || Editor->isAncestorOf(To) || To == Editor)))
                FFrame->OnEditorExit();
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

void TRichEditFrame::SetupEditorExit() {
    RichViewEdit->installEventFilter(new TRichEditChangesExitFilter(this, RichViewEdit));
}

void TRichEditFrame::RichViewEditChange() {
    if (FUpdatingReadOnly || FLinksLoading > 0) return;
    FTitleValid = false;
    FLinesValid = false;
    UpdateTextLayout(false);
    if (NotesShowRuler) UpdateRulers();
    if (FPicturesIn) CheckPictures(false);
    // A change switches a painter that is on by its command: off, or
    // locked within the double-click time of its activation.
    if (!FDoNotResetCopyFormat && FCopyFormatOn) CopyFormatExecute();
    FDoNotResetCopyFormat = false;
    RestartWordCount();
    if (FNextStyleOnWhiteSpace != -1) {
        // The blank just typed behind a link is plain text again.
        const int StyleNo = RichViewEdit->Style().ValidTextNo(FNextStyleOnWhiteSpace);
        FNextStyleOnWhiteSpace = -1;
        const int Pos = RichViewEdit->textCursor().position();
        if (Pos > 0) {
            auto Change = std::move(RichViewEdit->OnChange);
            RichViewEdit->OnChange = nullptr;
            QTextCursor W(RichViewEdit->document());
            W.setPosition(Pos - 1);
            W.setPosition(Pos, QTextCursor::KeepAnchor);
            W.setCharFormat(RichViewEdit->RVData().TextFormat(StyleNo));
            RichViewEdit->OnChange = std::move(Change);
        }
    }
    if (FAddCheckbox) {
        // The box Enter left pending; without a paragraph start to put it
        // (or with a box there already) nothing more is done.
        ContinueCheckList();
        if (FAddCheckbox) return;
    }
    if (FNote && OnUntitledTitleChanged && FNote->Title() == GetLangStr(410))
        OnUntitledTitleChanged(CurrentTitleText());
    UpdatePDFPosAndVis();
}

QString TRichEditFrame::CurrentTitleText() {
    if (!FTitleValid) {
        FTitleText = TitleFromText();
        FTitleValid = true;
    }
    return FTitleText;
}

QString TRichEditFrame::TitleFromText() const {
    const QString Text = RichViewEdit->document()->toPlainText();
    qsizetype End = 0;
    while (End < Text.size()) {
        const QChar C = Text[End];
        if (C == u'\n' || C == u'\r' || C == QChar(0x2028) || C == QChar(0x2029)) break;
        ++End;
    }
    QString Line = Text.left(End);
    Line.remove(QChar(QChar::ObjectReplacementCharacter));
    return ShortenText(Line, 30);
}
