// The note editor's formatting commands that live in the frame: the font
// list's drawing and typed names, the colour menus, clearing formatting,
// the format painter, changing case, inserting symbols, date and time and
// horizontal lines, the paragraph and table dialogs, and Shift+click cell
// selection.

#include "modules/editor/RichEditFrame.h"

#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVParaDlg.h"
#include "core/platform/richtext/RVContent.h"
#include "core/settings/Startup.h"
#include "core/utils/LangText.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace {

// Item data value that marks a heading row in the font list. FontsCBDrawItem paints such rows as
// headings and FontsCBAcceptText refuses them as fonts, so whatever fills the list has to tag its
// headings with this same value.
constexpr int RichEditCommandsHeading = 99;

// The frame is the action's parent and so deletes it. Tag travels in the menu item data, where
// ChangeCaseExecute reads it back to tell the case commands apart.
QAction* RichEditCommandsAction(TRichEditFrame* F, const char* Name, int Tag, const QString& Text) {
    auto* A = new QAction(F);
    A->setObjectName(QString::fromLatin1(Name));
    TMenuItemData D;
    D.Tag = Tag;
    SetMenuItemData(A, D);
    A->setText(Text);
    // A shortcut limited to a widget and its children works only for actions added to that widget;
    // ChangeCase depends on this for Shift+F3.
    F->addAction(A);
    return A;
}

// Whether a position starts a word: the document start, or after a
// character that is neither a letter nor a digit.
bool RichEditCommandsWordStart(QTextDocument* Doc, int Pos) {
    if (Pos <= 0) return true;
    const QChar C = Doc->characterAt(Pos - 1);
    return !C.isLetterOrNumber();
}

// Shift+click cell selection on a press, the painter on a release.
class TRichEditCommandsFilter : public QObject {
public:
    // The frame is also the QObject parent, so the filter is deleted with it and FFrame needs no
    // cleanup.
    explicit TRichEditCommandsFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    // Runs before the viewport handles the event. A press that ShiftClickCells has used is
    // swallowed, because the text edit would otherwise replace the new cell selection with its own
    // Shift+click selection. Releases are passed on in every case.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::MouseButtonPress) {
            auto* M = static_cast<QMouseEvent*>(E);
            if (FFrame->ShiftClickCells(M->position().toPoint(), M->modifiers(), M->button())) return true;
        } else if (E->type() == QEvent::MouseButtonRelease) {
            auto* M = static_cast<QMouseEvent*>(E);
            if (M->button() == Qt::LeftButton) FFrame->RichViewEditMouseUpCommands();
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

// Runs on each left button release in the editor. It remembers the caret's cell as the starting
// corner for ShiftClickCells, then lets an active format painter work on the selection just made.
void TRichEditFrame::RichViewEditMouseUpCommands() {
    const QTextCursor C = RichViewEdit->textCursor();
    if (QTextTable* T = C.currentTable()) {
        const QTextTableCell Cell = T->cellAt(C.position());
        // A selection across cells leaves the remembered cell alone, so several Shift+clicks in a
        // row all extend from the same corner.
        if (!C.hasComplexSelection() && Cell.isValid()) {
            FLastCellTable = T;
            FLastRow = Cell.row();
            FLastCol = Cell.column();
        }
    } else {
        FLastCellTable = nullptr;
    }
    if (FCopyFormatOn) ApplyCopiedFormat();
}

// Creates the command actions and connects them. The actions must exist before the first Update()
// call, since the three update methods use them without a null check.
void TRichEditFrame::SetupCommands() {
    ClearFormat = RichEditCommandsAction(this, "ClearFormat", 0, QString());
    CopyFormat = RichEditCommandsAction(this, "TBXItem20", 0, QString());
    CopyFormat->setCheckable(true);
    ChangeCase = RichEditCommandsAction(this, "ChangeCase", 0, QString());
    ChangeCase->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    ChangeCase->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    LowerCaseMI = RichEditCommandsAction(this, "LowerCaseMI", -530, GetLangStr(530));
    UpperCaseMI = RichEditCommandsAction(this, "UpperCaseMI", -531, GetLangStr(531));
    CapWordMI = RichEditCommandsAction(this, "CapWordMI", -532, GetLangStr(532));
    InsSymbol = RichEditCommandsAction(this, "InsSymbol", 0, QString());
    InsDateTime = RichEditCommandsAction(this, "InsDateTime", 0, GetLangStr(2507));
    InsDateTimeDialog = RichEditCommandsAction(this, "InsDateTimeDialog", 0, GetLangStr(2507));
    InsHorLine = RichEditCommandsAction(this, "InsHorLine", 0, QString());
    // Drops the connections ParagraphMI already has to this frame, so that one click runs just the
    // ParagraphMIClick connected further down and not an earlier handler as well.
    ParagraphMI->disconnect(this);
    QObject::connect(ClearFormat, &QAction::triggered, this, [this] { ClearFormatExecute(); });
    QObject::connect(CopyFormat, &QAction::triggered, this, [this] { CopyFormatExecute(); });
    // All four actions share one handler; each lambda holds its own action, which
    // ChangeCaseExecute uses to pick the mode.
    for (QAction* A : {ChangeCase, LowerCaseMI, UpperCaseMI, CapWordMI})
        QObject::connect(A, &QAction::triggered, this, [this, A] { ChangeCaseExecute(A); });
    QObject::connect(InsSymbol, &QAction::triggered, this, [this] { InsSymbolExecute(); });
    QObject::connect(InsDateTime, &QAction::triggered, this, [this] { InsDateTimeExecute(InsDateTime); });
    QObject::connect(InsDateTimeDialog, &QAction::triggered, this,
                     [this] { InsDateTimeExecute(InsDateTimeDialog); });
    QObject::connect(InsHorLine, &QAction::triggered, this, [this] { InsHorLineExecute(); });
    // Mouse events of a scroll area arrive at its viewport, so a filter on the editor itself would
    // not see the presses and releases.
    RichViewEdit->viewport()->installEventFilter(new TRichEditCommandsFilter(this));
    QObject::connect(ParagraphMI, &QAction::triggered, this, [this] { ParagraphMIClick(); });
    QObject::connect(TablePropertMI, &QAction::triggered, this, [this] { TablePropertMIClick(); });
    // The commands follow the focus and the caret.
    auto Update = [this] {
        ClearFormatUpdate();
        CopyFormatUpdate();
        InsDateTimeUpdate();
    };
    QObject::connect(qApp, &QApplication::focusChanged, this, Update);
    QObject::connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, Update);
    // Sets the starting state, as neither signal need have fired yet.
    Update();
    // A combo box has a line edit only while it is editable. Return applies the font only when the
    // typed name was accepted.
    if (QLineEdit* E = FontsCB->lineEdit())
        QObject::connect(E, &QLineEdit::returnPressed, this, [this] {
            if (FontsCBAcceptText()) FontsCBChange();
        });
}

// ---- the font list ------------------------------------------------------------------------

void TRichEditFrame::FontsCBDrawItem(QPainter& P, const QRect& Rect, int Index, bool Highlighted) {
    // Pixel distances here are meant for 96 dpi and grow with the screen: the heading's offset of
    // 3 becomes 5 at 144 dpi, as 4.5 rounds away from zero.
    const double Scale = ScreenPixelsPerInch() / 96.0;
    // The toolbar's font, as the boxes on it inherit it.
    QFont Font = FontsCB->font();
    const QPalette& Pal = FontsCB->palette();
    QRect R = Rect.adjusted(2, 0, -2, 0);
    const QString Text = FontsCB->itemText(Index);
    if (FontsCB->itemData(Index).toInt() == RichEditCommandsHeading) {
        P.fillRect(Rect, Pal.color(QPalette::Base));
        if (Font.family() == QLatin1String("Segoe UI"))
            Font.setFamily(QStringLiteral("Segoe UI Semibold"));
        else
            Font.setBold(true);
        R.translate(0, int(std::lround(3 * Scale)));
        // A rule separates each heading from the fonts above it; the first row has nothing above
        // it.
        if (Index > 0) {
            P.setPen(Pal.color(QPalette::WindowText));
            P.drawLine(Rect.left(), Rect.top(), Rect.right(), Rect.top());
        }
        P.setPen(Pal.color(QPalette::Text));
    } else {
        // Names containing "dings", such as Wingdings, stay in the toolbar's font, because their
        // own glyphs are symbols and the name could not be read.
        if (!Text.toLower().contains(QLatin1String("dings"))) {
            Font.setFamily(Text);
            // Turns the row height into a point size that fits. A 20 pixel row at 96 dpi gives 17
            // * 72 / 96 = 12.75, rounded to 13, less one is 12. The lower bound of 1 is there
            // because QFont refuses sizes of zero or less.
            Font.setPointSize(
                std::max(1, int(std::lround((Rect.height() - 3) * 72.0 / ScreenPixelsPerInch())) - 1));
        }
        P.setPen(Pal.color(Highlighted ? QPalette::HighlightedText : QPalette::Text));
    }
    P.setFont(Font);
    const int W = QFontMetrics(Font).horizontalAdvance(Text);
    // The list learns its width while drawing: each name wider than the present minimum widens it,
    // and narrower ones change nothing. The maximum is raised first so that the minimum does not
    // pass it.
    if (QAbstractItemView* V = FontsCB->view())
        if (W > V->minimumWidth()) {
            V->setMaximumWidth(W + 1);
            V->setMinimumWidth(W);
        }
    // The clip keeps tall or wide glyphs out of the neighbouring rows. Save and restore cover the
    // clip alone; the pen and font set above stay changed in the caller's painter.
    P.save();
    P.setClipRect(Rect);
    P.drawText(R, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    P.restore();
}

// Turns typed text into a list row. The match ignores case but needs the whole name, so " arial "
// finds "Arial" while "ari" finds nothing. On failure the box goes back to the last accepted font
// and the caller is told not to apply anything.
bool TRichEditFrame::FontsCBAcceptText() {
    const QString Typed = FontsCB->currentText().trimmed();
    const int I = FontsCB->findText(Typed, Qt::MatchFixedString);
    // findText gives -1 for no match. Row 0 is refused too, as are headings, so neither can become
    // the last valid font.
    if (I > 0 && FontsCB->itemData(I).toInt() != RichEditCommandsHeading) {
        FontsCB->setCurrentIndex(I);
        FLastValidFont = I;
        return true;
    }
    if (FLastValidFont >= 0 && FLastValidFont < FontsCB->count()) {
        FontsCB->setCurrentIndex(FLastValidFont);
        FontsCB->setEditText(FontsCB->itemText(FLastValidFont));
    }
    return false;
}

// ---- colour menus -------------------------------------------------------------------------

void TRichEditFrame::FontColorMIPopup() {
    ColorMenuPopup(FontColorMI);
}
void TRichEditFrame::BackColorMIPopup() {
    ColorMenuPopup(BackColorMI);
}
void TRichEditFrame::ParaColorMIPopup() {
    ColorMenuPopup(ParaColorMI);
}

// Shared step of the four colour menus: finds the chosen colour, stores it in Last and redraws the
// button's icon. False means the dialog was cancelled, with Last and the icon untouched, and the
// callers then skip applying the colour.
bool TRichEditFrame::TakeMenuColor(QAction* Button, TColor& Last, QAction* Item) {
    // Menu items carry their colour directly as the tag; -1 is reserved for the item that opens
    // the dialog.
    TColor Color = TColor(MenuItemData(Item).Tag);
    // "More colours": the colour dialog, starting at the last colour; a
    // cancel changes nothing.
    if (Color == -1) {
        Color = Last;
        if (!ExecuteColorDialog(this, Color)) return false;
    }
    Last = Color;
    Button->setIcon(QIcon(QPixmap::fromImage(
        ColorMIDrawImage(Button, QImage(16, 16, QImage::Format_ARGB32_Premultiplied), false, 1.0))));
    return true;
}

void TRichEditFrame::FontColorChosen(QAction* Item) {
    if (TakeMenuColor(FontColorMI, FLastFontColor, Item)) FontColorBtnClick();
}
void TRichEditFrame::BackColorChosen(QAction* Item) {
    if (TakeMenuColor(BackColorMI, FLastBackColor, Item)) BackColorBtnClick();
}
void TRichEditFrame::ParaColorChosen(QAction* Item) {
    if (TakeMenuColor(ParaColorMI, FLastParaColor, Item)) ParaColorBtnClick();
}
void TRichEditFrame::PageColorChosen(QAction* Item) {
    if (TakeMenuColor(PageColorMI, FLastPageColor, Item)) PageColorMIClick();
}

// ---- clearing formatting ------------------------------------------------------------------

void TRichEditFrame::ClearFormatUpdate() {
    ClearFormat->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused());
}

// Wraps ClearFormatting in an undo group of its own, so that clearing and putting the paragraph
// format back are undone in one step.
void TRichEditFrame::ClearFormatExecute() {
    TRichViewEdit* Ed = RichViewEdit;
    int Anchor = 0, Caret = 0;
    Ed->GetSelection(Anchor, Caret);
    QTextDocument* Doc = Ed->document();
    const QTextBlock First = Doc->findBlock(std::min(Anchor, Caret)),
                     Last = Doc->findBlock(std::max(Anchor, Caret));
    // A part of one paragraph is cleared as text pasted back into it would
    // be: the paragraph keeps its own format.
    const bool Inside = Anchor != Caret && First == Last;
    // Must be read before the clearing, which gives every paragraph it touches style 0.
    const QTextBlockFormat Kept = First.blockFormat();
    Ed->setUpdatesEnabled(false);
    Ed->BeginUndoGroup(rvutStyle);
    ClearFormatting(Ed);
    if (Inside) {
        QTextCursor W(Doc);
        W.setPosition(First.position());
        W.setBlockFormat(Kept);
    }
    Ed->EndUndoGroup();
    Ed->setUpdatesEnabled(true);
    Ed->SetSelection(Anchor, Caret);
    RichViewEditCurTextStyleChanged();
    RichViewEditCurParaStyleChanged(Ed);
    RichViewEditCaretMove();
}

// Resets text and paragraphs to style 0. A null Editor means the frame's own editor, and then this
// method opens the undo group and holds back repainting; a caller that passes an editor has to do
// both itself, as ClearFormatExecute does.
void TRichEditFrame::ClearFormatting(TRichViewEdit* Editor) {
    const bool Given = Editor != nullptr;
    if (!Editor) Editor = RichViewEdit;
    int Anchor = 0, Caret = 0;
    Editor->GetSelection(Anchor, Caret);
    QTextDocument* Doc = Editor->document();
    int From = std::min(Anchor, Caret), To = std::max(Anchor, Caret);
    const QTextBlock First = Doc->findBlock(From), Last = Doc->findBlock(To);
    // No selection, or one that reaches over several paragraphs, widens to whole paragraphs; a
    // selection within one paragraph is taken exactly.
    const bool Whole = From == To || First != Last;
    if (Whole) {
        From = First.position();
        // A block's length counts its paragraph separator, which is left out here. A block at 10
        // holding 5 characters has length 6, so the range runs from 10 to 15.
        To = Last.position() + std::max(0, Last.length() - 1);
    }
    if (!Given) {
        Editor->setUpdatesEnabled(false);
        Editor->BeginUndoGroup(rvutStyle);
    }
    QTextCursor W(Doc);
    W.beginEditBlock();
    struct TPart {
        int From, To;
        bool Link;
        QString Tag;
    };
    // The pieces are gathered before any is changed, because setting a character format can split
    // or join the fragments being walked.
    std::vector<TPart> Parts;
    for (QTextBlock B = First; B.isValid() && B.position() <= To; B = B.next())
        for (QTextBlock::iterator It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fr = It.fragment();
            // Cuts the fragment to the range: a fragment from 10 to 20 with a range of 14 to 18
            // gives 14 to 18. Fragments that merely touch the range come out empty and are
            // skipped.
            const int A = std::max(From, Fr.position()), E = std::min(To, Fr.position() + Fr.length());
            if (A >= E) continue;
            const TRVItemData D = TRVDocument::ItemAt(Doc, A);
            // Anything but text, such as a picture, keeps its format.
            if (D.Kind != rvikText) continue;
            const TRVStyle& St = Editor->Style();
            Parts.push_back({A, E, St.TextStyles[size_t(St.ValidTextNo(D.StyleNo))].Jump, D.Tag});
        }
    // Links take the link conversion again, so that they stay links.
    const int LinkStyle = GetJumpStyleNo(Editor, true, 0);
    for (auto It = Parts.rbegin(); It != Parts.rend(); ++It) {
        W.setPosition(It->From);
        W.setPosition(It->To, QTextCursor::KeepAnchor);
        // The whole format is replaced, not merged, so a link's tag has to be handed over again or
        // the link would lose its target.
        W.setCharFormat(
            Editor->RVData().TextFormat(It->Link ? LinkStyle : 0, It->Link ? It->Tag : QString()));
    }
    // Paragraphs come second: each leaves its list and gets paragraph style 0 without list data.
    // Horizontal lines are paragraphs too and are passed over, since a plain format would turn
    // them into empty paragraphs.
    for (QTextBlock B = First; B.isValid() && B.position() <= To; B = B.next()) {
        if (QTextList* L = B.textList()) L->remove(B);
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        if (P.IsLine) continue;
        P.ParaNo = 0;
        P.ListNo = -1;
        P.ListLevel = 0;
        W.setPosition(B.position());
        W.setBlockFormat(Editor->RVData().ParaFormat(P));
    }
    W.endEditBlock();
    if (Whole) {
        // RemoveCheckBoxes is given only the editor, so the widened range is made the selection
        // for it first.
        Editor->SetSelection(From, To);
        RemoveCheckBoxes(Editor, true);
    }
    if (!Given) {
        Editor->EndUndoGroup();
        Editor->setUpdatesEnabled(true);
    }
    // The document may be shorter now, so the old selection is limited to the last valid position.
    // characterCount includes the final separator: "abc" counts 4, and the last position is 3.
    const int Len = std::max(0, Doc->characterCount() - 1);
    Editor->SetSelection(std::min(Anchor, Len), std::min(Caret, Len));
    // With no selection, the text typed next starts in the plain style as well.
    if (Anchor == Caret) Editor->SetCurTextStyleNo(0);
}

// ---- the format painter -------------------------------------------------------------------

void TRichEditFrame::CopyFormatExecute() {
    // The first click switches the painter on and notes the time; a second within the system's
    // double click interval locks it; a later click switches it off. With an interval of 400 ms,
    // clicks at 0 and 200 lock it and one at 3000 ends it.
    const qint64 Now = QDateTime::currentMSecsSinceEpoch();
    if (FCopyFormatOn && Now - FCopyFormatClicked < QApplication::styleHints()->mouseDoubleClickInterval()) {
        // A double click: the painter stays on for several applications.
        FCopyFormatLocked = true;
        // The second click has already unchecked the checkable action, so the check mark is put
        // back without sending signals.
        const QSignalBlocker Block(CopyFormat);
        CopyFormat->setChecked(true);
        return;
    }
    FCopyFormatClicked = Now;
    SetCopyFormat(!FCopyFormatOn);
}

// Switching on takes a copy of the format at the caret; switching off restores the mouse pointer
// and clears the lock. The stored copies remain after switching off, which is why
// ApplyCopiedFormat tests FCopyFormatOn first.
void TRichEditFrame::SetCopyFormat(bool On) {
    FCopyFormatOn = On;
    {
        const QSignalBlocker Block(CopyFormat);
        CopyFormat->setChecked(On);
    }
    if (!On) {
        RichViewEdit->viewport()->unsetCursor();
        FCopyFormatLocked = false;
        return;
    }
    // Stands for "no cell colour" until a table cell with a background is found below;
    // ApplyCopiedFormat compares against the same value.
    FCopyFormatCellColor = clWindowFrame;
    FCopyFormatLocked = false;
    RichViewEdit->viewport()->setCursor(VexaCursor(1));
    const TRVStyle& St = RichViewEdit->Style();
    // Copies of the styles are kept, not their numbers, so the painter does not depend on the
    // style list staying as it is. The Valid... calls come first because the result is used as an
    // index.
    FCopyFormatFontInfo =
        std::make_unique<TFontInfo>(St.TextStyles[size_t(St.ValidTextNo(RichViewEdit->CurTextStyleNo()))]);
    FCopyFormatParaInfo =
        std::make_unique<TParaInfo>(St.ParaStyles[size_t(St.ValidParaNo(RichViewEdit->CurParaStyleNo()))]);
    const QTextCursor C = RichViewEdit->textCursor();
    if (QTextTable* T = C.currentTable()) {
        const QBrush B = T->cellAt(C.position()).format().background();
        if (B.style() != Qt::NoBrush) FCopyFormatCellColor = FromQColor(B.color());
    }
}

void TRichEditFrame::CopyFormatUpdate() {
    // Follows the Paste action where there is one; without it, focus alone decides.
    CopyFormat->setEnabled(EditorFocused() && (!Paste || Paste->isEnabled()));
}

// Puts the copied text and paragraph styles on the selection, as one undo step. It is called on
// every left button release while the painter is on, so a plain click counts as an application
// too.
void TRichEditFrame::ApplyCopiedFormat() {
    if (!FCopyFormatOn || !FCopyFormatFontInfo || !FCopyFormatParaInfo) return;
    TRichViewEdit* Ed = RichViewEdit;
    TRVStyle& St = Ed->Style();
    QTextCursor C = Ed->textCursor();
    // Set only for a selection across cells; the cell colour is applied in that case alone.
    QTextTable* Table = C.hasComplexSelection() ? C.currentTable() : nullptr;
    Ed->setUpdatesEnabled(false);
    Ed->BeginUndoGroup(rvutStyle);
    int Anchor = 0, Caret = 0;
    Ed->GetSelection(Anchor, Caret);
    if (!Table && Anchor == Caret) {
        const QTextBlock B = C.block();
        // A plain click formats the whole paragraph. The separator at its end is not selected, and
        // the caret is put back after the styles are applied.
        Ed->SetSelection(B.position(), B.position() + B.length() - 1);
    }
    TFontInfo F = *FCopyFormatFontInfo;
    // An equal style in the list is used again. Otherwise one is added without a name and not
    // marked standard, so that it does not pass for the named style it was copied from.
    int TS = St.FindTextStyle(F);
    if (TS < 0) {
        F.StyleName.clear();
        F.Standard = false;
        TS = St.FindOrAddTextStyle(F);
    }
    // The application's own changes leave the painter to its end below.
    FDoNotResetCopyFormat = true;
    if (Table && FCopyFormatCellColor != clWindowFrame) {
        int Row = 0, Rows = 0, Col = 0, Cols = 0;
        C.selectedTableCells(&Row, &Rows, &Col, &Cols);
        // selectedTableCells gives a first index and a count: Row 1 with Rows 2 covers rows 1 and
        // 2.
        for (int r = Row; r < Row + Rows; ++r)
            for (int c = Col; c < Col + Cols; ++c) {
                QTextTableCell Cell = Table->cellAt(r, c);
                QTextTableCellFormat Fmt = Cell.format().toTableCellFormat();
                Fmt.setBackground(ToQColor(FCopyFormatCellColor));
                Cell.setFormat(Fmt);
            }
    }
    // ApplyStyleConversion and ApplyParaStyleConversion ask these handlers for the new style, so
    // they are swapped for ones that answer with the copied style whatever they are asked. The old
    // handlers must come back afterwards, or every later conversion would give this style; do not
    // return early in between.
    auto OldText = std::move(Ed->OnStyleConversion);
    auto OldPara = std::move(Ed->OnParaStyleConversion);
    Ed->OnStyleConversion = [TS](int, int) { return TS; };
    TParaInfo P = *FCopyFormatParaInfo;
    int PS = St.FindParaStyle(P);
    if (PS < 0) {
        P.StyleName.clear();
        P.Standard = false;
        PS = St.FindOrAddParaStyle(P);
    }
    Ed->OnParaStyleConversion = [PS](int, int) { return PS; };
    Ed->ApplyStyleConversion(1);
    FDoNotResetCopyFormat = true;
    Ed->ApplyParaStyleConversion(1);
    Ed->OnStyleConversion = std::move(OldText);
    Ed->OnParaStyleConversion = std::move(OldPara);
    if (!Table && Anchor == Caret) Ed->SetSelection(Caret, Caret);
    Ed->EndUndoGroup();
    Ed->setUpdatesEnabled(true);
    Ed->SetModified(true);
    // One application switches the painter off unless it was locked.
    if (!FCopyFormatLocked) SetCopyFormat(false);
    // Cleared last, so that the flag also covers SetCopyFormat above.
    FDoNotResetCopyFormat = false;
}

// ---- changing case ------------------------------------------------------------------------

void TRichEditFrame::ChangeCaseExecute(QObject* Sender) {
    TRichViewEdit* Ed = RichViewEdit;
    QTextCursor C = Ed->textCursor();
    // Without a selection the word at the caret is selected for the change and the caret returns
    // to its place at the end. -1 means the user made the selection, which then stays. If there is
    // no word, nothing happens.
    int Remember = -1;
    if (!C.hasSelection()) {
        Remember = C.position();
        C.select(QTextCursor::WordUnderCursor);
        Ed->setTextCursor(C);
        if (!C.hasSelection()) return;
    }
    int Mode = rvcmUpper;
    // ChangeCase itself steps through the cases by looking at the text; the menu items name a
    // fixed case by their tag.
    const int Tag = Sender == ChangeCase ? 0 : int(MenuItemData(qobject_cast<QAction*>(Sender)).Tag);
    if (Tag == -530)
        Mode = rvcmLower;
    else if (Tag == -531)
        Mode = rvcmUpper;
    else if (Tag == -532)
        Mode = rvcmCapitalize;
    else {
        bool NoLower = true, NoUpper = true;
        GetSelectionCase(Ed, NoLower, NoUpper);
        // The steps form a circle: "hello world" becomes "Hello World", mixed case becomes "HELLO
        // WORLD", and all capitals go back to "hello world".
        if (NoUpper) {
            const QString Text = C.selectedText();
            // Looks for a word that begins inside the selection. "ello wor" out of "hello world"
            // has one at "wor", so it is capitalised; "ell" has none and does not start at a word
            // start, so it goes straight to upper case, as there would be no first letter to
            // capitalise.
            bool Inner = false;
            for (int i = 0; i + 1 < Text.size() && !Inner; ++i)
                Inner = !Text[i].isLetterOrNumber() && Text[i + 1].isLetterOrNumber();
            Mode = RichEditCommandsWordStart(Ed->document(), C.selectionStart()) || Inner ? rvcmCapitalize
                                                                                          : rvcmUpper;
        } else if (NoLower) {
            Mode = rvcmLower;
        } else {
            Mode = rvcmUpper;
        }
    }
    Ed->setUpdatesEnabled(false);
    ChangeSelectionCase(Ed, Mode);
    Ed->setUpdatesEnabled(true);
    if (Remember >= 0) Ed->SetSelection(Remember, Remember);
}

// ---- inserting ----------------------------------------------------------------------------

std::function<bool(QWidget* Owner, QString& FontName, QString& Character)>&
TRichEditFrame::SymbolDialogHook() {
    // The insert-symbol dialog; its code point becomes the character.
    static std::function<bool(QWidget*, QString&, QString&)> Hook = [](QWidget* Owner, QString& FontName,
                                                                       QString& Character) {
        int Code = 0;
        // A cancel and a code of zero or less both count as no symbol.
        if (!SelectSymbol(Owner, FontName, Code, false) || Code <= 0) return false;
        const char32_t Point = char32_t(Code);
        // Code points above 0xFFFF need two QChars: 0x1F600 becomes a surrogate pair, which a
        // single QChar could not hold.
        Character = QString::fromUcs4(&Point, 1);
        return true;
    };
    // Returned by reference, so assigning to the result replaces the dialog for every frame.
    // InsSymbolExecute therefore also copes with an empty function.
    return Hook;
}

void TRichEditFrame::InsSymbolExecute() {
    auto& Hook = SymbolDialogHook();
    QString Font = FontsCB->currentText(), Char;
    if (!Hook || !Hook(this, Font, Char) || Char.isEmpty()) return;
    TRichViewEdit* Ed = RichViewEdit;
    TRVStyle& St = Ed->Style();
    // This is the style number at the caret, not a position. The symbol's style is a copy of it
    // with the chosen font.
    const int Caret = St.ValidTextNo(Ed->CurTextStyleNo());
    TFontInfo F = St.TextStyles[size_t(Caret)];
    F.FontName = Font;
    F.Charset = 1;
    int No = St.FindTextStyle(F);
    if (No < 0) {
        F.StyleName.clear();
        F.Standard = false;
        No = St.FindOrAddTextStyle(F);
    }
    Ed->textCursor().insertText(Char, Ed->RVData().TextFormat(No));
    // Typing after the symbol goes on in the style used before it, not in the symbol's font.
    Ed->SetCurTextStyleNo(Caret);
}

void TRichEditFrame::InsDateTimeExecute(QObject* Sender) {
    if (!FNote) return;
    // The shared date and time routine, through a scratch edit that takes its text.
    QTextEdit Scratch;
    InsertDateTimeIntoControl(&Scratch, Sender == InsDateTimeDialog);
    const QString Text = Scratch.toPlainText();
    if (Text.isEmpty()) return;
    // A tab name being edited takes the text if it has the focus; otherwise the text goes into the
    // note. InsDateTimeUpdate enables the commands for the same two places.
    if (QLineEdit* Edit = StripRenameEditor())
        if (Edit->hasFocus()) {
            Edit->insert(Text);
            return;
        }
    RichViewEdit->insertPlainText(Text);
}

void TRichEditFrame::InsDateTimeUpdate() {
    bool RenameFocused = false;
    if (QLineEdit* Edit = StripRenameEditor()) RenameFocused = Edit->hasFocus();
    const bool On = !RichViewEdit->isReadOnly() && (EditorFocused() || RenameFocused);
    InsDateTime->setEnabled(On);
    InsDateTimeDialog->setEnabled(On);
}

void TRichEditFrame::InsHorLineExecute() {
    TRichViewEdit* Ed = RichViewEdit;
    TRVParaData Line;
    Line.IsLine = true;
    Line.LineColor = QApplication::palette().color(QPalette::WindowText);
    Line.LineWidth = 1;
    Ed->BeginUndoGroup(rvutInsert);
    QTextCursor C = Ed->textCursor();
    C.beginEditBlock();
    // Two new blocks are needed, one for the line and one for the text after it. With the caret in
    // "ab|cd" the first gives "ab" and "cd", the second puts an empty block between them, and that
    // one becomes the line while the caret ends before "cd".
    C.insertBlock();
    // Read before the line format is set, so the paragraph after the line keeps the ordinary
    // formats.
    const QTextBlockFormat Normal = C.blockFormat();
    const QTextCharFormat Chars = C.charFormat();
    // The paragraph after the line, where the caret goes.
    C.insertBlock(Normal, Chars);
    C.movePosition(QTextCursor::PreviousBlock);
    C.setBlockFormat(Ed->RVData().ParaFormat(Line));
    C.movePosition(QTextCursor::NextBlock);
    C.endEditBlock();
    Ed->EndUndoGroup();
    // textCursor() returned a copy, so the editor's caret moves only when the cursor is handed
    // back.
    Ed->setTextCursor(C);
}

// ---- dialogs ------------------------------------------------------------------------------

namespace {

// The object properties dialog with its table pages; true on OK, when the
// table has taken its values.
bool RunTablePropertiesDialog(QWidget* Owner, TRichViewEdit* Editor, QTextTable* Table) {
    // SetTable fills the dialog before it is shown, and GetTable writes the values back only after
    // OK, so a cancel leaves the table as it was.
    TfrmRVItemProp Dialog(Owner);
    Dialog.SetTable(Editor, Table);
    if (Dialog.ShowModal() != mrOk) return false;
    Dialog.GetTable(Editor, Table);
    return true;
}

} // namespace

void TRichEditFrame::ParagraphMIClick() {
    // The group stays open while the dialog runs, so all it changes is undone in one step; it is
    // closed after a cancel too.
    RichViewEdit->BeginUndoGroup(rvutPara);
    ExecuteParaDialog(this, RichViewEdit);
    RichViewEdit->EndUndoGroup();
}

void TRichEditFrame::TablePropertMIClick() {
    QTextTable* T = RichViewEdit->textCursor().currentTable();
    // Returns before the group is opened, so that each BeginUndoGroup keeps its EndUndoGroup.
    if (!T) return;
    RichViewEdit->BeginUndoGroup(rvutTableCell);
    RunTablePropertiesDialog(this, RichViewEdit, T);
    RichViewEdit->EndUndoGroup();
}

// ---- Shift+click cells --------------------------------------------------------------------

bool TRichEditFrame::ShiftClickCells(const QPoint& ViewportPos, Qt::KeyboardModifiers Mods,
                                     Qt::MouseButton Button) {
    if (!(Mods & Qt::ShiftModifier) || Button != Qt::LeftButton || !FLastTable || FLastRow < 0 ||
        FLastCol < 0)
        return false;
    // The press has not reached the editor yet, so the clicked place comes from the mouse position
    // and not from the editor's caret.
    const QTextCursor Hit = RichViewEdit->cursorForPosition(ViewportPos);
    QTextTable* T = Hit.currentTable();
    if (!T || T != FLastCellTable.data()) return false;
    const QTextTableCell Cell = T->cellAt(Hit.position());
    // Shift+click within the remembered cell is left to the editor, which then selects text as
    // usual.
    if (!Cell.isValid() || (Cell.row() == FLastRow && Cell.column() == FLastCol)) return false;
    const QTextTableCell From = T->cellAt(FLastRow, FLastCol);
    // The remembered row or column may have been deleted since, and cellAt then gives an invalid
    // cell.
    if (!From.isValid()) return false;
    // A cursor whose anchor and position lie in different cells of a table selects the whole
    // rectangle of cells between them. From the remembered cell at row 0, column 0, a click in row
    // 2, column 1 selects three rows by two columns.
    QTextCursor C(RichViewEdit->document());
    C.setPosition(From.firstCursorPosition().position());
    C.setPosition(Cell.firstCursorPosition().position(), QTextCursor::KeepAnchor);
    RichViewEdit->setTextCursor(C);
    return true;
}
