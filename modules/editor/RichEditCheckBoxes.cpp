// Check-box lists of the note editor: switching boxes on and off for the
// selected paragraphs, and ticking a box by clicking it, which strikes
// through and greys the rest of its line (unticking undoes both).
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RichEditToolbarLayout.h"
#include "ui/foundation/PickMenus.h"

#include "core/utils/LangText.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

// The press and release of the mouse in the editor's viewport.
class TRichEditCheckBoxesFilter : public QObject {
public:
    // The frame is the parent, so Qt deletes the filter together with it.
    explicit TRichEditCheckBoxesFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    // The events are reported and then passed on, so the editor still places its caret and selects
    // as usual. The positions are viewport coordinates, because the filter sits on the viewport
    // and not on the editor itself.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::MouseButtonPress) {
            auto* M = static_cast<QMouseEvent*>(E);
            FFrame->CheckBoxMouseDown(M->position().toPoint());
        } else if (E->type() == QEvent::MouseButtonRelease) {
            auto* M = static_cast<QMouseEvent*>(E);
            FFrame->CheckBoxMouseUp(M->button(), M->modifiers(), M->position().toPoint());
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

// An invalid QColor also reads as 0 in rgb(), hence the test for validity: text without a colour
// of its own does not count as black. The mask drops the alpha byte.
bool RichEditCheckBoxesIsBlack(const QColor& C) {
    return C.isValid() && (C.rgb() & 0xFFFFFF) == 0;
}

// The same grey that ToggleCheckBoxAt gives to a ticked line; the two values must stay equal, or
// unticking would not recognise it.
bool RichEditCheckBoxesIsGray(const QColor& C) {
    return C.isValid() && (C.rgb() & 0xFFFFFF) == 0x808080;
}

} // namespace

// Needs the editor, the toolbar and the paragraph overflow menu in place. ConvertMarkdownMI comes
// from SetupEditActions, and its click is connected here if it exists by then.
void TRichEditFrame::SetupCheckBoxes() {
    ChBoxes = new QAction(this);
    ChBoxes->setObjectName(QStringLiteral("ChBoxes"));
    ChBoxes->setCheckable(true);
    ChBoxes->setText(GetLangStr(2121));
    ChBoxes->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    ChBoxes->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(ChBoxes);
    ChBoxesBtn = ChBoxes;
    {
        // On the toolbar after the list buttons, and in the paragraph overflow menu.
        TMenuItemData D = MenuItemData(ChBoxes);
        D.Tag = -483;
        SetMenuItemData(ChBoxes, D);
        const QList<QAction*> Bar = TBXToolbar1->actions();
        const int After = NumberingBtn ? int(Bar.indexOf(NumberingBtn)) : -1;
        // Without a numbering button, or with it as the last action, the place to insert before is
        // null and Qt appends the box command at the end.
        TBXToolbar1->insertAction(After >= 0 ? Bar.value(After + 1) : nullptr, ChBoxes);
        const QList<QAction*> More = ParaMoreSMI->actions();
        const int MAfter = NumberingBtn ? int(More.indexOf(NumberingBtn)) : -1;
        ParaMoreSMI->insertAction(MAfter >= 0 ? More.value(MAfter + 1) : nullptr, ChBoxes);
    }
    QObject::connect(ChBoxes, &QAction::triggered, this, [this] { ChBoxesBtnClick(); });
    QObject::connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, [this] { ChBoxesUpdate(); });
    QObject::connect(RichViewEdit, &QTextEdit::selectionChanged, this, [this] { ChBoxesUpdate(); });
    RichViewEdit->viewport()->installEventFilter(new TRichEditCheckBoxesFilter(this));
    ChBoxesUpdate();
    // The Markdown command, also behind the context menu's item.
    ConvertMarkdown = new QAction(this);
    ConvertMarkdown->setObjectName(QStringLiteral("ConvertMarkdown"));
    addAction(ConvertMarkdown);
    {
        TMenuItemData D = MenuItemData(ConvertMarkdown);
        D.Tag = -2128;
        SetMenuItemData(ConvertMarkdown, D);
        TBXToolbar1->addAction(ConvertMarkdown);
    }
    QObject::connect(ConvertMarkdown, &QAction::triggered, this, [this] { ConvertMarkdownExecute(); });
    if (ConvertMarkdownMI)
        QObject::connect(ConvertMarkdownMI, &QAction::triggered, this, [this] { ConvertMarkdownExecute(); });
    UpdateMarkdownCommand();
}

void TRichEditFrame::ChBoxesUpdate() {
    // The action's state follows the selection even while the editor is not
    // focused (the menus ask it then); it is enabled only with the focus.
    ChBoxes->setEnabled(EditorFocused() && !RichViewEdit->isReadOnly());
    ChBoxes->setChecked(SelectionHasCheckBox(RichViewEdit));
}

// One state decides for the whole selection: if SelectionHasCheckBox says yes the boxes go,
// otherwise all its paragraphs are handed to AddCheckBoxes.
void TRichEditFrame::ChBoxesBtnClick() {
    if (RichViewEdit->isReadOnly()) return;
    const bool Remove = SelectionHasCheckBox(RichViewEdit);
    // The old value is put back at the end instead of false, so a caller that had already set the
    // flag keeps it.
    const bool OldIgnore = FRVIgnoreChanges;
    FRVIgnoreChanges = true;
    RichViewEdit->setUpdatesEnabled(false);
    if (Remove) {
        RemoveCheckBoxes(RichViewEdit, false);
    } else {
        // Lists give way to the boxes.
        const QTextCursor C = RichViewEdit->textCursor();
        const int From = C.selectionStart(), To = C.selectionEnd();
        // Taking a block out of a list changes its format and not its text, so From and To stay
        // valid during the loop. The block that holds the selection's end counts too: with blocks
        // at 0 and 10, a selection from 3 to 10 covers both.
        for (QTextBlock B = RichViewEdit->document()->findBlock(From); B.isValid() && B.position() <= To;
             B = B.next()) {
            if (QTextList* L = B.textList()) L->remove(B);
        }
        AddCheckBoxes(RichViewEdit, this);
    }
    RichViewEdit->setUpdatesEnabled(true);
    FRVIgnoreChanges = OldIgnore;
    FTitleValid = false;
    FLinesValid = false;
    ChBoxesUpdate();
}

// Remembers the box under the mouse by its document position, or -1 for none, so that
// CheckBoxMouseUp can compare it with the place of release.
void TRichEditFrame::CheckBoxMouseDown(const QPoint& ViewportPos) {
    TRVItem Item;
    FClickedCheckBoxItem = RichViewEdit->ItemAt(ViewportPos, Item) && Item.Kind != rvikText &&
                                   IsCheckBoxItem(RichViewEdit, Item)
                               ? Item.Position
                               : -1;
}

void TRichEditFrame::CheckBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Mods, const QPoint& ViewportPos) {
    // Taken and reset first, so whichever way the method returns, no old press is left for the
    // next release.
    const int Pressed = FClickedCheckBoxItem;
    FClickedCheckBoxItem = -1;
    if (Button != Qt::LeftButton || FCopyFormatOn || (Mods & (Qt::AltModifier | Qt::ControlModifier))) return;
    if (Pressed < 0 || RichViewEdit->isReadOnly()) return;
    TRVItem Item;
    // A press on one box and a release on another toggles neither.
    if (!RichViewEdit->ItemAt(ViewportPos, Item) || Item.Position != Pressed || Item.Kind == rvikText ||
        !IsCheckBoxItem(RichViewEdit, Item))
        return;
    ToggleCheckBoxAt(Pressed);
}

// Returns false and changes nothing if no box stands at Position. It does not ask whether the
// editor is read-only; CheckBoxMouseUp does that before calling.
bool TRichEditFrame::ToggleCheckBoxAt(int Position) {
    QTextDocument* Doc = RichViewEdit->document();
    TRVItem Item;
    if (!RichViewEdit->ItemAtPosition(Position, Item) || !IsCheckBoxItem(RichViewEdit, Item)) return false;
    // Read before ToggleCheckBox changes the tag; afterwards the test would give the opposite
    // answer.
    const bool Ticking = TRVDocument::ItemAt(Doc, Position).Tag == CheckBoxUnchecked;
    RichViewEdit->setUpdatesEnabled(false);
    QTextCursor W(Doc);
    // The edit block joins the box and the restyled text into one undo step.
    W.beginEditBlock();
    ToggleCheckBox(RichViewEdit, Position);
    // The rest of the line up to the next box: each stretch of text takes the style
    // with strike-through switched and grey swapped for black (colours the
    // user chose stay).
    TRVStyle& St = RichViewEdit->Style();
    const QColor WindowText = RichViewEdit->palette().color(QPalette::WindowText);
    const QTextBlock B = Doc->findBlock(Position);
    // A block's length includes its closing separator, which is left out here. A block at 20 with
    // length 11 gives End 30, and with its box at 20 the loop covers 21 to 29.
    const int End = B.position() + B.length() - 1;
    int Pos = Position + 1;
    while (Pos < End) {
        TRVItem Next;
        // An item without length would leave Pos where it is and the loop would not end.
        if (!RichViewEdit->ItemAtPosition(Pos, Next) || Next.Length <= 0) break;
        if (Next.Kind != rvikText && IsCheckBoxItem(RichViewEdit, Next)) break;
        // The item may begin before Pos or reach past the line, so the stretch is cut to what is
        // still to be done.
        const int From = std::max(Pos, Next.Position), To = std::min(End, Next.Position + Next.Length);
        if (Next.Kind == rvikText) {
            // A copy, because the style in the table may be shared with text elsewhere in the
            // note; the changed look becomes a style of its own or an existing equal one.
            TFontInfo F = St.TextStyles[size_t(St.ValidTextNo(Next.StyleNo))];
            F.StyleName.clear();
            if (Ticking) {
                F.Style |= rvfsStrikeOut;
                // Black, white and the theme's text colour are no colour of the user's.
                const QRgb Rgb = F.Color.isValid() ? F.Color.rgb() & 0xFFFFFF : 0;
                // Red text, for example, is struck through but stays red, and so it needs no
                // colour put back on unticking.
                if (RichEditCheckBoxesIsBlack(F.Color) || Rgb == 0xFFFFFF ||
                    (F.Color.isValid() && Rgb == (WindowText.rgb() & 0xFFFFFF)))
                    F.Color = QColor(0x80, 0x80, 0x80);
            } else {
                F.Style &= quint8(~rvfsStrikeOut);
                if (RichEditCheckBoxesIsGray(F.Color)) F.Color = QColor(0, 0, 0);
            }
            const int NewNo = St.FindOrAddTextStyle(F, Next.StyleNo);
            W.setPosition(From);
            W.setPosition(To, QTextCursor::KeepAnchor);
            // The tag goes into the new format as well, so a link in the line keeps its target.
            // Formatting does not change the text's length, so End still holds.
            W.setCharFormat(RichViewEdit->RVData().TextFormat(NewNo, Next.Tag));
        }
        Pos = To;
    }
    W.endEditBlock();
    RichViewEdit->setUpdatesEnabled(true);
    FTitleValid = false;
    return true;
}

// Run by RichViewEditChange after a change. FAddCheckbox still set on return means that no box was
// added, and the caller then stops its own work.
void TRichEditFrame::ContinueCheckList() {
    if (!FAddCheckbox) return;
    TRVStyle& St = RichViewEdit->Style();
    const int StyleNo = St.ValidTextNo(RichViewEdit->CurTextStyleNo());
    // Copied before the box goes in: adding styles can move the table's entries, and F is still
    // needed at the end.
    TFontInfo F = St.TextStyles[size_t(StyleNo)];
    // A ticked line's grey is not carried into the new one.
    const QColor Color = F.StrikeOut() && RichEditCheckBoxesIsGray(F.Color) ? St.TextStyles[0].Color : F.Color;
    const QTextCursor C = RichViewEdit->textCursor();
    // The box belongs at the very start of a paragraph; with the caret elsewhere the request stays
    // pending for a later change.
    if (C.position() != C.block().position()) return;
    TRVItem Item;
    if (RichViewEdit->ItemAtPosition(C.position(), Item) && Item.Kind != rvikText && IsCheckBoxItem(RichViewEdit, Item))
        return;
    // Cleared before the insertion, so that a change handler run by that edit does not start a
    // second box.
    FAddCheckbox = false;
    const bool OldIgnore = FRVIgnoreChanges;
    FRVIgnoreChanges = true;
    RichViewEdit->setUpdatesEnabled(false);
    AddCheckBoxes(RichViewEdit, this);
    RichViewEdit->setUpdatesEnabled(true);
    FRVIgnoreChanges = OldIgnore;
    F.StyleName.clear();
    F.Style &= quint8(~rvfsStrikeOut);
    F.Color = Color;
    // Set after the box is in, so the text typed next to it starts without the strike-through of
    // the line above.
    RichViewEdit->SetCurTextStyleNo(St.FindOrAddTextStyle(F, StyleNo));
    FTitleValid = false;
    FLinesValid = false;
}
