#include "modules/notes/StickyEdit.h"

#include "core/settings/Diagnostics.h"
#include "core/utils/URLDetection.h"
#include "modules/editor/NoteTextRules.h"
#include "modules/editor/PasteRichText.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "modules/notes/StickFrm.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <array>
#include <functional>

namespace {

constexpr std::array<int, 16> StickySizeLadder = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
const QColor StickyGreyText(0x80, 0x80, 0x80);

quint8 StickyStyleBit(int Code) {
    switch (Code) {
    case scBold: return rvfsBold;
    case scItalic: return rvfsItalic;
    case scUnderline: return rvfsUnderline;
    case scStrike: return rvfsStrikeOut;
    default: return 0;
    }
}

bool StickyIsBlack(const QColor& C) {
    return C == QColor(0, 0, 0) || C == QApplication::palette().color(QPalette::WindowText);
}

} // namespace

TStickyEdit::TStickyEdit(TStickForm* Form, QWidget* Parent) : TRichViewEdit(Parent), FForm(Form) {
    setObjectName(QStringLiteral("RichViewEdit"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OnStyleConversion = [this](int StyleNo, int Code) { return StyleConversion(StyleNo, Code); };
    OnParaStyleConversion = [this](int ParaNo, int Code) { return ParaConversion(ParaNo, Code); };
    OnCaretMove = [this] { CaretMoved(); };
    OnChange = [this] { AfterChange(); };
    OnPaste = [this](bool& DoDefault) {
        DoDefault = false;
        PasteClipboard();
    };
    auto make = [this](QAction*& A, const char* Name, const QKeySequence& Key, std::function<void()> Run) {
        A = new QAction(this);
        A->setObjectName(QLatin1String(Name));
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WidgetShortcut);
        addAction(A);
        QObject::connect(A, &QAction::triggered, this, std::move(Run));
    };
    make(BoldAction, "Bold", QKeySequence(Qt::CTRL | Qt::Key_B), [this] { ToggleFontStyle(scBold); });
    make(ItalicAction, "Italic", QKeySequence(Qt::CTRL | Qt::Key_I), [this] { ToggleFontStyle(scItalic); });
    make(UnderlineAction, "Underline", QKeySequence(Qt::CTRL | Qt::Key_U), [this] { ToggleFontStyle(scUnderline); });
    make(StrikeAction, "Strike", QKeySequence(Qt::ALT | Qt::Key_X), [this] { ToggleFontStyle(scStrike); });
    make(SizeUpAction, "FontSizeUp", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), [this] { ChangeSize(scSizeUp); });
    make(SizeDownAction, "FontSizeDown", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma),
         [this] { ChangeSize(scSizeDown); });
    make(BulletsAction, "Bullets", QKeySequence(Qt::ALT | Qt::Key_L), [this] { BulletsExecute(); });
    make(NumberingAction, "Numbering", QKeySequence(Qt::ALT | Qt::Key_N), [this] { NumberingExecute(); });
    make(ChBoxesAction, "ChBoxes", QKeySequence(Qt::ALT | Qt::Key_C), [this] { ChBoxesExecute(); });
    make(IndentIncAction, "IndentInc", QKeySequence(Qt::CTRL | Qt::Key_M), [this] { Indent(true); });
    make(IndentDecAction, "IndentDec", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { Indent(false); });
    for (QAction* a : {BulletsAction, NumberingAction, ChBoxesAction}) a->setCheckable(true);
}

void TStickyEdit::ResetForNote() {
    FInsertMode = true;
    FClickedCheckBoxItem = -1;
    FAddCheckbox = false;
}

void TStickyEdit::SetLinkColor(const QColor& Color) {
    bool changed = false;
    for (TFontInfo& f : Style().TextStyles)
        if (f.Jump && f.Color != Color) {
            f.Color = Color;
            changed = true;
        }
    if (changed) RVData().RefreshFormats();
}

// ---- character styles and sizes ---------------------------------------------------------

int TStickyEdit::NextLadderSize(int Size, bool Larger) {
    if (Larger) {
        if (Size >= 72) return Size;
        for (int s : StickySizeLadder)
            if (s > Size) return s;
        return Size;
    }
    if (Size <= 8) return Size;
    for (auto it = StickySizeLadder.rbegin(); it != StickySizeLadder.rend(); ++it)
        if (*it < Size) return *it;
    return Size;
}

int TStickyEdit::StyleConversion(int StyleNo, int Code) {
    TRVStyle& s = Style();
    TFontInfo f = s.TextStyles[size_t(s.ValidTextNo(StyleNo))];
    switch (Code) {
    case scBold:
    case scItalic:
    case scUnderline:
    case scStrike: {
        const quint8 bit = StickyStyleBit(Code);
        if (FFontStyles & bit) f.Style |= bit;
        else f.Style &= quint8(~bit);
        break;
    }
    case scFontColor:
        f.Color = FLastFontColor;
        break;
    case scSizeUp:
    case scSizeDown:
        f.SizeHalfPoints = NextLadderSize(f.SizeHalfPoints / 2, Code == scSizeUp) * 2;
        break;
    default:
        return StyleNo;
    }
    const int found = s.FindTextStyle(f);
    if (found >= 0) return found;
    f.Standard = false;
    s.TextStyles.push_back(f);
    return int(s.TextStyles.size()) - 1;
}

int TStickyEdit::ParaConversion(int ParaNo, int Code) {
    TRVStyle& s = Style();
    TParaInfo p = s.ParaStyles[size_t(s.ValidParaNo(ParaNo))];
    if (Code == scIndentInc) p.LeftIndent = std::min(p.LeftIndent + 20, 200);
    else if (Code == scIndentDec) p.LeftIndent = std::max(p.LeftIndent - 20, 0);
    else return ParaNo;
    const int found = s.FindParaStyle(p);
    if (found >= 0) return found;
    p.StyleName.clear();
    p.Standard = false;
    s.ParaStyles.push_back(p);
    return int(s.ParaStyles.size()) - 1;
}

void TStickyEdit::ToggleFontStyle(int Code) {
    FFontStyles ^= StickyStyleBit(Code);
    ApplyStyleConversion(Code);
    viewport()->update();
}

void TStickyEdit::ChangeSize(int Code) {
    if (isReadOnly()) return;
    ApplyStyleConversion(Code);
}

// ---- indentation and lists ----------------------------------------------------------------

bool TStickyEdit::CaretInBullets() const {
    const int no = RVCaretListNo(const_cast<TStickyEdit*>(this));
    return no >= 0 && !const_cast<TStickyEdit*>(this)->Style().ListStyles[size_t(no)].HasNumbering();
}

bool TStickyEdit::CaretInNumbering() const {
    const int no = RVCaretListNo(const_cast<TStickyEdit*>(this));
    return no >= 0 && const_cast<TStickyEdit*>(this)->Style().ListStyles[size_t(no)].AllNumbered();
}

void TStickyEdit::Indent(bool More) {
    if (isReadOnly()) return;
    if (!CaretInBullets() && !CaretInNumbering()) {
        BeginUndoGroup(rvutPara);
        ApplyParaStyleConversion(More ? scIndentInc : scIndentDec);
        EndUndoGroup();
        return;
    }
    QTextDocument* doc = document();
    const QTextCursor c = textCursor();
    BeginUndoGroup(rvutPara);
    QTextCursor w(doc);
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() <= c.selectionEnd();
         b = b.next()) {
        TRVParaData p = TRVDocument::ParaOfBlock(b);
        if (!Style().IsValidListNo(p.ListNo)) continue;
        const int levels = std::max(1, int(Style().ListStyles[size_t(p.ListNo)].Levels.size()));
        p.ListLevel = std::clamp(p.ListLevel + (More ? 1 : -1), 0, levels - 1);
        w.setPosition(b.position());
        w.setBlockFormat(RVData().ParaFormat(p));
    }
    EndUndoGroup();
    viewport()->update();
}

namespace {
// The sticky lists: nine levels, indents 24 + 48 i, markers at 48 i.
TRVListInfo StickyList(TRichViewEdit& E, bool Numbered) {
    TRVListInfo list;
    const TFontInfo& cur = E.Style().TextStyles[size_t(E.Style().ValidTextNo(E.CurTextStyleNo()))];
    for (int i = 0; i < TRVListInfo::MaxLevels; ++i) {
        TRVListLevel l;
        l.FirstIndent = 0;
        l.LeftIndent = 24 + 48 * i;
        l.MarkerIndent = 48 * i;
        if (Numbered) {
            l.ListType = rvlstDecimal;
            l.FormatString = QStringLiteral("%%%1:s.").arg(i).replace(QStringLiteral("%%"), QStringLiteral("%"));
            l.FontName = cur.FontName;
            l.FontSizeHalfPoints = cur.SizeHalfPoints;
            l.FontColor = cur.Color;
            l.FontStyle = cur.Style;
        } else {
            l.ListType = rvlstBullet;
            l.FormatString = QString(QChar(0xB7));
            l.FontName = QStringLiteral("Symbol");
            l.FontCharset = 2;
            l.FontSizeHalfPoints = 20;
        }
        list.Levels.push_back(l);
    }
    return list;
}
} // namespace

void TStickyEdit::BulletsExecute() {
    if (isReadOnly()) return;
    if (CaretInBullets()) {
        RVRemoveLists(this);
    } else {
        const int no = Style().FindOrAddListStyle(StickyList(*this, false));
        RVApplyListStyle(this, no, 1, false);
    }
    CaretMoved();
}

void TStickyEdit::NumberingExecute() {
    if (isReadOnly()) return;
    if (CaretInNumbering()) {
        RVRemoveLists(this);
        CaretMoved();
        return;
    }
    const TRVListInfo wanted = StickyList(*this, true);
    // An adjacent numbered list of the same look continues.
    int no = -1;
    QTextDocument* doc = document();
    const QTextCursor c = textCursor();
    QTextBlock first = doc->findBlock(c.selectionStart()).previous();
    QTextBlock last = doc->findBlock(c.selectionEnd()).next();
    for (QTextBlock b = first.isValid() ? first : doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const TRVParaData p = TRVDocument::ParaOfBlock(b);
        if (Style().IsValidListNo(p.ListNo) && Style().ListStyles[size_t(p.ListNo)].Levels == wanted.Levels) {
            no = p.ListNo;
            break;
        }
        if (b == last) break;
    }
    if (no < 0) {
        Style().ListStyles.push_back(wanted);
        no = int(Style().ListStyles.size()) - 1;
        RVApplyListStyle(this, no, 1, true);
    } else {
        RVApplyListStyle(this, no, 1, false);
    }
    CaretMoved();
}

void TStickyEdit::ChBoxesExecute() {
    if (isReadOnly()) return;
    if (SelectionHasCheckBox(this)) RemoveCheckBoxes(this, false);
    else AddCheckBoxes(this, nullptr);
    CaretMoved();
}

bool TStickyEdit::ClickCheckBox(int Position) {
    TRVItem box;
    if (!ItemAtPosition(Position, box) || !IsCheckBoxItem(this, box)) return false;
    const bool nowChecked = TRVDocument::ItemAt(document(), Position).Tag == CheckBoxUnchecked;
    int anchor = 0, caret = 0;
    GetSelection(anchor, caret);
    BeginUndoGroup(rvutModifyItem);
    ToggleCheckBox(this, Position);
    // The text after the box, up to the next box, follows its state.
    QTextBlock block = document()->findBlock(Position);
    const int end = block.position() + block.length() - 1;
    for (int pos = Position + 1; pos < end;) {
        TRVItem item;
        if (!ItemAtPosition(pos, item)) break;
        if (IsCheckBoxItem(this, item)) break;
        const int itemEnd = std::min(item.Position + std::max(1, item.Length), end);
        QTextCursor w(document());
        w.setPosition(pos);
        w.setPosition(itemEnd, QTextCursor::KeepAnchor);
        setTextCursor(w);
        const TFontInfo& f = Style().TextStyles[size_t(Style().ValidTextNo(item.StyleNo))];
        const quint8 saved = FFontStyles;
        FFontStyles = nowChecked ? quint8(FFontStyles | rvfsStrikeOut) : quint8(FFontStyles & ~rvfsStrikeOut);
        ApplyStyleConversion(scStrike);
        FFontStyles = saved;
        const QColor before = FLastFontColor;
        if (nowChecked && StickyIsBlack(f.Color)) {
            FLastFontColor = StickyGreyText;
            ApplyStyleConversion(scFontColor);
        } else if (!nowChecked && f.Color == StickyGreyText) {
            FLastFontColor = QColor(0, 0, 0);
            ApplyStyleConversion(scFontColor);
        }
        FLastFontColor = before;
        pos = itemEnd;
    }
    EndUndoGroup();
    SetSelection(anchor, caret);
    return true;
}

// ---- keys ---------------------------------------------------------------------------------------

void TStickyEdit::LinkWordBeforeCaret() {
    QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextBlock b = c.block();
    const QString text = b.text().left(c.position() - b.position());
    qsizetype start = text.size();
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != u',' && text[start - 1] != u';') --start;
    const QString word = text.mid(start);
    if (word.isEmpty() || !IsURL(word, false)) return;
    TRVItem item;
    if (ItemAtPosition(b.position() + int(start), item) && !item.Tag.isEmpty()) return;
    const QString target = NormalizeURL(word, false);
    if (target.isEmpty()) return;
    QTextCursor w(document());
    w.setPosition(b.position() + int(start));
    w.setPosition(b.position() + int(text.size()), QTextCursor::KeepAnchor);
    setTextCursor(w);
    InsertHyperlink(this, word, target);
    // Typing goes on outside the link.
    SetCurTextStyleNo(GetJumpStyleNo(this, false));
}

void TStickyEdit::keyPressEvent(QKeyEvent* E) {
    const int key = E->key();
    const Qt::KeyboardModifiers mods = E->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QTextCursor c = textCursor();
    if (key == Qt::Key_Insert && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
        FInsertMode = !FInsertMode;
        return;
    }
    if (enter && !isReadOnly()) {
        LinkWordBeforeCaret();
        c = textCursor();
        const QTextBlock b = c.block();
        const QString t = b.text();
        // Three or more dashes alone on a line become a line.
        MakeDashLine(this);
        // Enter in a check list: a line holding only its box leaves the list.
        c = textCursor();
        const QTextBlock cb = c.block();
        TRVItem first;
        if (ItemAtPosition(cb.position(), first) && IsCheckBoxItem(this, first)) {
            if (!c.hasSelection() && c.position() == first.Position + first.Length && cb.length() - 1 == first.Length) {
                QTextCursor w(document());
                w.setPosition(first.Position);
                w.setPosition(first.Position + first.Length, QTextCursor::KeepAnchor);
                w.removeSelectedText();
                FAddCheckbox = false;
            } else {
                FAddCheckbox = true;
            }
        }
        TRichViewEdit::keyPressEvent(E);
        return;
    }
    const QString typed = E->text();
    const bool printable = !typed.isEmpty() && (typed[0].isPrint() || typed[0] == u'\t') &&
                           !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !isReadOnly() && !FInsertMode && !c.hasSelection()) {
        // Overwrite: the character after the caret goes, never a line end.
        if (!c.atBlockEnd()) {
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            setTextCursor(c);
        }
    }
    TRichViewEdit::keyPressEvent(E);
    if (printable && !isReadOnly()) {
        const QChar ch = typed[0];
        if (ch == u' ' || ch == u'\t' || ch == u',' || ch == u';') {
            // The word before the delimiter becomes a link when it is an address.
            QTextCursor back = textCursor();
            back.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(back);
            LinkWordBeforeCaret();
            QTextCursor fwd = textCursor();
            fwd.movePosition(QTextCursor::NextCharacter);
            setTextCursor(fwd);
        }
    }
}

void TStickyEdit::AfterChange() {
    if (FAddCheckbox) {
        QTextCursor c = textCursor();
        TRVItem item;
        const bool atStart = c.atBlockStart();
        if (atStart && !(ItemAtPosition(c.position(), item) && IsCheckBoxItem(this, item) &&
                         item.Position == c.block().position())) {
            FAddCheckbox = false;
            AddCheckBoxes(this, nullptr);
            // The new line types in plain black.
            const quint8 saved = FFontStyles;
            FFontStyles &= quint8(~rvfsStrikeOut);
            ApplyStyleConversion(scStrike);
            FFontStyles = saved;
            FLastFontColor = QColor(0, 0, 0);
            ApplyStyleConversion(scFontColor);
        }
    }
    if (FForm) FForm->EditorChanged();
}

void TStickyEdit::CaretMoved() {
    const bool bullets = CaretInBullets(), numbering = CaretInNumbering();
    BulletsAction->setChecked(bullets);
    NumberingAction->setChecked(numbering);
    ChBoxesAction->setChecked(SelectionHasCheckBox(this));
}

// ---- mouse, focus ---------------------------------------------------------------------------

void TStickyEdit::mousePressEvent(QMouseEvent* E) {
    FClickedCheckBoxItem = -1;
    if (E->button() == Qt::LeftButton && !(E->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TRVItem item;
        if (ItemAt(E->position().toPoint(), item) && IsCheckBoxItem(this, item)) FClickedCheckBoxItem = item.Position;
    }
    int anchor = 0, caret = 0;
    GetSelection(anchor, caret);
    FSaveSelStart = std::min(anchor, caret);
    FSaveSelCount = std::abs(caret - anchor);
    TRichViewEdit::mousePressEvent(E);
}

void TStickyEdit::mouseReleaseEvent(QMouseEvent* E) {
    TRichViewEdit::mouseReleaseEvent(E);
    if (E->button() != Qt::LeftButton || FClickedCheckBoxItem < 0 || isReadOnly()) return;
    TRVItem item;
    if (ItemAt(E->position().toPoint(), item) && item.Position == FClickedCheckBoxItem) {
        const int at = FClickedCheckBoxItem;
        FClickedCheckBoxItem = -1;
        ClickCheckBox(at);
        SetSelection(FSaveSelStart, FSaveSelStart + FSaveSelCount);
    }
}

void TStickyEdit::mouseMoveEvent(QMouseEvent* E) {
    if (!(E->buttons() & Qt::LeftButton)) FClickedCheckBoxItem = -1;
    TRVItem item;
    const bool over = ItemAt(E->position().toPoint(), item);
    if (over && IsCheckBoxItem(this, item)) viewport()->setCursor(Qt::ArrowCursor);
    else if (over && !item.Tag.isEmpty() && (E->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        viewport()->setCursor(Qt::PointingHandCursor);
    else viewport()->setCursor(Qt::IBeamCursor);
    TRichViewEdit::mouseMoveEvent(E);
}

void TStickyEdit::focusInEvent(QFocusEvent* E) {
    TRichViewEdit::focusInEvent(E);
    if (FForm) FForm->UpdateEditorLayout();
}

void TStickyEdit::focusOutEvent(QFocusEvent* E) {
    TRichViewEdit::focusOutEvent(E);
    if (!FForm) return;
    FForm->UpdateEditorLayout();
    QWidget* next = QApplication::focusWidget();
    // Focus moving inside the window's own editor area saves nothing.
    if (next && (next == parentWidget() || isAncestorOf(next))) return;
    FForm->EditorLostFocus(next);
}

// ---- paste -------------------------------------------------------------------------------------

void TStickyEdit::PasteClipboard() {
    if (isReadOnly()) return;
    const QMimeData* m = QApplication::clipboard()->mimeData();
    if (!m) return;
    // Item links of ours, else a bare bitmap, else the formatted paste;
    // unreadable link data falls through to the formatted paste.
    if (PasteVexaLinksInto(*this, m)) return;
    if (m->hasImage() && !m->hasText() && !m->hasFormat(QString::fromLatin1(NativeMime))) {
        // An undecodable bitmap inserts nothing.
        PasteBitmapInto(*this, m);
        return;
    }
    PasteRichText(*this, false, nullptr);
}
