/*
 * Adapts the rich text control to a sticky note: formatting commands, lists, check boxes, links,
 * tags, spelling and paste. Keys pass the completion list and the form's shortcuts before the base
 * class inserts them, and the change and caret callbacks then finish work that needs the new text.
 * Character formatting runs through ApplyStyleConversion, which calls back into StyleConversion;
 * callers first put the wanted state in FFontStyles or FLastFontColor. ResetForNote has to run
 * whenever another page is shown. The form may be null, so each use of it is checked first.
 */
#include "modules/notes/StickyEdit.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/StickyNote.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "modules/editor/NoteTextRules.h"
#include "modules/editor/PasteRichText.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/notes/StickFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <functional>

namespace {

// Point sizes in rising order; NextLadderSize depends on that order in both directions.
constexpr std::array<int, 16> StickySizeLadder = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// ClickCheckBox gives this color to black text behind a checked box, and turns text of exactly
// this color black again when the box is cleared. Other colors are kept.
const QColor StickyGreyText(0x80, 0x80, 0x80);

// A code that is no font style gives 0, which leaves FFontStyles unchanged when ToggleFontStyle
// flips it.
quint8 StickyStyleBit(int Code) {
    switch (Code) {
    case scBold: return rvfsBold;
    case scItalic: return rvfsItalic;
    case scUnderline: return rvfsUnderline;
    case scStrike: return rvfsStrikeOut;
    default: return 0;
    }
}

// The palette's text color counts as black too, so text in the default color is greyed under a
// theme where that color is not black.
bool StickyIsBlack(const QColor& C) {
    return C == QColor(0, 0, 0) || C == QApplication::palette().color(QPalette::WindowText);
}

} // namespace

// Routes the base editor's callbacks to this class and creates the shortcut actions. The bars
// start switched off because the form's UpdateEditorLayout decides when they appear.
TStickyEdit::TStickyEdit(TStickForm* Form, QWidget* Parent) : TRichViewEdit(Parent), FForm(Form) {
    setObjectName(QStringLiteral("RichViewEdit"));
    setFrameShape(QFrame::NoFrame);
    // Lets the Tab key type a tab instead of moving to the next control.
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OnStyleConversion = [this](int StyleNo, int Code) { return StyleConversion(StyleNo, Code); };
    OnParaStyleConversion = [this](int ParaNo, int Code) { return ParaConversion(ParaNo, Code); };
    OnCaretMove = [this] { CaretMoved(); };
    OnChange = [this] { AfterChange(); };
    // The default paste is switched off before ours runs, so the clipboard is not inserted twice.
    OnPaste = [this](bool& DoDefault) {
        DoDefault = false;
        PasteClipboard();
    };
    auto make = [this](QAction*& A, const char* Name, const QKeySequence& Key, std::function<void()> Run) {
        A = new QAction(this);
        A->setObjectName(QLatin1String(Name));
        A->setShortcut(Key);
        // Limits the shortcut to the editor's own focus, so the same keys stay free elsewhere in
        // the window.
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
    // The user's own shortcuts are set whenever a note is bound.
    make(PastePlainAction, "PastePlain", QKeySequence(), [this] { PastePlainClipboard(); });
    // The date and time commands also serve the page rename field.
    make(InsDateTimeAction, "InsDateTime", QKeySequence(), [this] { InsertDateTime(false); });
    make(InsDateTimeDialogAction, "InsDateTimeDialog", QKeySequence(), [this] { InsertDateTime(true); });
    // Moved from the editor to the form and widened to the window, so they also fire while the
    // rename field has the focus. They leave the editor first, so each is registered on one
    // widget.
    for (QAction* a : {InsDateTimeAction, InsDateTimeDialogAction}) {
        removeAction(a);
        a->setParent(Form ? static_cast<QObject*>(Form) : this);
        a->setShortcutContext(Qt::WindowShortcut);
        if (Form) Form->addAction(a);
    }
    BuildEditMenu();
}

// Child widgets are deleted by the QWidget destructor, when the members of this class are already
// gone. A list still connected would then call PopListDestroyed on them.
TStickyEdit::~TStickyEdit() {
    // The lists go with the editor; their destroy handler must not run on it.
    for (TPopListForm* list : findChildren<TPopListForm*>(Qt::FindDirectChildrenOnly))
        QObject::disconnect(list, nullptr, this, nullptr);
}

void TStickyEdit::BuildEditMenu() {
    EditPM = new QMenu(this);
    // This leading separator marks the place for spelling suggestions: EditPMPopup inserts them
    // above it and clears everything above it at the next opening.
    EditPM->addSeparator();
    AddToDictMI = EditPM->addAction(GetLangStr(442));
    SetTag(AddToDictMI, -442);
    IgnoreWordMI = EditPM->addAction(GetLangStr(443));
    SetTag(IgnoreWordMI, -443);
    AddToDictMI->setVisible(false);
    IgnoreWordMI->setVisible(false);
    EditPM->addSeparator();
    // A tag is the negated text number, so -111 shows text 111. The Enabled test runs again each
    // time the menu is about to show, so it sees the current selection, clipboard and undo state.
    auto entry = [this](int Tag, std::function<void()> Run, std::function<bool()> Enabled) {
        QAction* a = EditPM->addAction(GetLangStr(-Tag));
        SetTag(a, Tag);
        QObject::connect(a, &QAction::triggered, this, std::move(Run));
        QObject::connect(EditPM, &QMenu::aboutToShow, a, [a, Enabled = std::move(Enabled)] { a->setEnabled(Enabled()); });
        return a;
    };
    // The form is told directly, so the scroll bars also follow an undo that adds or removes much
    // text.
    entry(-111, [this] { undo(); if (FForm) FForm->EditorChanged(); },
          [this] { return !isReadOnly() && document()->isUndoAvailable(); });
    entry(-112, [this] { redo(); if (FForm) FForm->EditorChanged(); },
          [this] { return !isReadOnly() && document()->isRedoAvailable(); });
    EditPM->addSeparator();
    entry(-113, [this] { cut(); }, [this] { return !isReadOnly() && textCursor().hasSelection(); });
    entry(-114, [this] { copy(); }, [this] { return textCursor().hasSelection(); });
    entry(-115, [this] { paste(); }, [this] { return !isReadOnly() && canPaste(); });
    entry(-444, [this] { PastePlainClipboard(); }, [this] { return !isReadOnly() && canPaste(); });
    EditPM->addSeparator();
    entry(-116, [this] { selectAll(); viewport()->update(); }, [] { return true; });
    QObject::connect(AddToDictMI, &QAction::triggered, this, [this] {
        if (FMisWord.isEmpty()) return;
        {
            // Guards the speller shared with the live spelling. The inner block releases the lock
            // before the change is announced and the spelling restarted.
            std::lock_guard<std::recursive_mutex> lock(SpellLock());
            GetSpell().CustomDict().Add(FMisWord);
            GetSpell().FCustomDictChanged = true;
        }
        NotifySpellChanged();
        RestartLiveSpelling();
    });
    QObject::connect(IgnoreWordMI, &QAction::triggered, this, [this] {
        if (FMisWord.isEmpty()) return;
        {
            std::lock_guard<std::recursive_mutex> lock(SpellLock());
            // Ignored words do not set the changed flag that a dictionary word sets.
            GetSpell().FIgnore.Add(FMisWord);
        }
        NotifySpellChanged();
        RestartLiveSpelling();
    });
}

// Drops what belonged to the former page: overwrite mode, a half-finished click, a check box
// waiting for its line, and an open list. Shortcuts are read again so that changed settings take
// effect.
void TStickyEdit::ResetForNote() {
    FInsertMode = true;
    // Means no box is pressed; 0 cannot serve, being a valid text position.
    FClickedCheckBoxItem = -1;
    FAddCheckbox = false;
    FreePopList();
    // The user's shortcuts of the plain paste and the date and time commands.
    PastePlainAction->setShortcut(ShortCutToKeySequence(GetShortCut(708, true)));
    InsDateTimeAction->setShortcut(ShortCutToKeySequence(GetShortCut(199, true)));
    InsDateTimeDialogAction->setShortcut(ShortCutToKeySequence(GetShortCut(198, true)));
}

// Recolors links by editing their entries in the style table, so the text is not touched. Formats
// are refreshed only if an entry really changed.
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
    // Searches by value, so a size between two steps moves to its neighbor: 13 goes up to 14. A
    // size below the ladder, such as 6, goes up to 8, and 80 stays 80.
    if (Larger) {
        if (Size >= 72) return Size;
        for (int s : StickySizeLadder)
            if (s > Size) return s;
        return Size;
    }
    // The mirror case: 13 goes down to 12 and 80 to 72, while 8 and anything smaller stays as it
    // is.
    if (Size <= 8) return Size;
    for (auto it = StickySizeLadder.rbegin(); it != StickySizeLadder.rend(); ++it)
        if (*it < Size) return *it;
    return Size;
}

// Called back for a run of text in style StyleNo and returns the number of the style it should
// have. The change is made on a copy, because other text may share the original entry.
int TStickyEdit::StyleConversion(int StyleNo, int Code) {
    TRVStyle& s = Style();
    TFontInfo f = s.TextStyles[size_t(s.ValidTextNo(StyleNo))];
    switch (Code) {
    case scBold:
    case scItalic:
    case scUnderline:
    case scStrike: {
        const quint8 bit = StickyStyleBit(Code);
        // Sets the bit to the wanted state instead of flipping it per run, so a selection of mixed
        // bold and plain text comes out uniform.
        if (FFontStyles & bit) f.Style |= bit;
        else f.Style &= quint8(~bit);
        break;
    }
    case scFontColor:
        f.Color = FLastFontColor;
        break;
    case scSizeUp:
    case scSizeDown:
        // Sizes are held in half points. 22 is 11 points and goes up to 12, stored as 24; an odd
        // 21 is cut to 10 points first and goes up to 11, stored as 22.
        f.SizeHalfPoints = NextLadderSize(f.SizeHalfPoints / 2, Code == scSizeUp) * 2;
        break;
    default:
        return StyleNo;
    }
    // An equal style is used again, so repeated toggling does not keep adding entries to the
    // table.
    const int found = s.FindTextStyle(f);
    if (found >= 0) return found;
    f.Standard = false;
    s.TextStyles.push_back(f);
    return int(s.TextStyles.size()) - 1;
}

// The paragraph counterpart of StyleConversion. Indents move in steps of 20 and stop at 0 and 200,
// so 190 goes up to 200 and 10 down to 0.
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

// The flip has to come before the conversion, which reads the wanted state from FFontStyles.
void TStickyEdit::ToggleFontStyle(int Code) {
    FFontStyles ^= StickyStyleBit(Code);
    ApplyStyleConversion(Code);
    viewport()->update();
}

// Needs no state set beforehand, since each run steps from its own size and a selection of mixed
// sizes stays mixed.
void TStickyEdit::ChangeSize(int Code) {
    if (isReadOnly()) return;
    ApplyStyleConversion(Code);
}

// ---- indentation and lists ----------------------------------------------------------------

bool TStickyEdit::CaretInBullets() const {
    const int no = RVCaretListNo(const_cast<TStickyEdit*>(this));
    // A list that has some numbering without being numbered throughout counts as neither bullets
    // nor numbering, and Indent then treats its paragraphs as ordinary ones.
    return no >= 0 && !const_cast<TStickyEdit*>(this)->Style().ListStyles[size_t(no)].HasNumbering();
}

bool TStickyEdit::CaretInNumbering() const {
    const int no = RVCaretListNo(const_cast<TStickyEdit*>(this));
    return no >= 0 && const_cast<TStickyEdit*>(this)->Style().ListStyles[size_t(no)].AllNumbered();
}

// Outside a list this shifts the paragraph indent; inside one it changes the list level. The
// caret's list decides for the whole selection.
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
    // Both ends are included, so a paragraph that begins exactly where the selection ends is
    // changed as well.
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() <= c.selectionEnd();
         b = b.next()) {
        TRVParaData p = TRVDocument::ParaOfBlock(b);
        // Plain paragraphs between list items keep their format.
        if (!Style().IsValidListNo(p.ListNo)) continue;
        // At least 1, so the upper bound of the clamp cannot fall below 0. With nine levels the
        // range is 0 to 8.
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
    // Numbers take the look of the text at the caret. Lists started in different fonts therefore
    // differ in their levels, and NumberingExecute does not join them.
    const TFontInfo& cur = E.Style().TextStyles[size_t(E.Style().ValidTextNo(E.CurTextStyleNo()))];
    for (int i = 0; i < TRVListInfo::MaxLevels; ++i) {
        TRVListLevel l;
        l.FirstIndent = 0;
        l.LeftIndent = 24 + 48 * i;
        l.MarkerIndent = 48 * i;
        if (Numbered) {
            l.ListType = rvlstDecimal;
            // The level number goes in first and the doubled percent sign is then reduced to one:
            // level 0 gives "%0:s." and level 2 gives "%2:s.".
            l.FormatString = QStringLiteral("%%%1:s.").arg(i).replace(QStringLiteral("%%"), QStringLiteral("%"));
            l.FontName = cur.FontName;
            l.FontSizeHalfPoints = cur.SizeHalfPoints;
            l.FontColor = cur.Color;
            l.FontStyle = cur.Style;
        } else {
            l.ListType = rvlstBullet;
            // In the Symbol font this character is the round bullet. Its size is fixed at 10
            // points whatever the text around it uses.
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

// Works as a switch on the caret's list. Bullet lists all look alike, so one list style is found
// and shared instead of adding another each time.
void TStickyEdit::BulletsExecute() {
    if (isReadOnly()) return;
    if (CaretInBullets()) {
        RVRemoveLists(this);
    } else {
        const int no = Style().FindOrAddListStyle(StickyList(*this, false));
        RVApplyListStyle(this, no, 1, false);
    }
    // Changing a list need not move the caret, so the checked states are refreshed by hand.
    CaretMoved();
}

// Works as a switch like the bullets, but first looks for a neighboring list to continue, so that
// the numbers run on.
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
    // Runs from the paragraph before the selection to the one after it. At the start of the
    // document it begins with the selection itself, and at the end it stops when the blocks run
    // out.
    for (QTextBlock b = first.isValid() ? first : doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const TRVParaData p = TRVDocument::ParaOfBlock(b);
        if (Style().IsValidListNo(p.ListNo) && Style().ListStyles[size_t(p.ListNo)].Levels == wanted.Levels) {
            no = p.ListNo;
            break;
        }
        if (b == last) break;
    }
    // A new entry is added without looking for an equal one elsewhere, so a separate list farther
    // off is not taken for the same one.
    if (no < 0) {
        Style().ListStyles.push_back(wanted);
        no = int(Style().ListStyles.size()) - 1;
        RVApplyListStyle(this, no, 1, true);
    } else {
        RVApplyListStyle(this, no, 1, false);
    }
    CaretMoved();
}

// One box anywhere in the selection is enough to make this remove boxes; they are added only when
// there is none.
void TStickyEdit::ChBoxesExecute() {
    if (isReadOnly()) return;
    if (SelectionHasCheckBox(this)) RemoveCheckBoxes(this, false);
    else AddCheckBoxes(this, nullptr);
    CaretMoved();
}

// Toggles the box at Position and restyles the text behind it. Returns false and changes nothing
// when there is no check box there.
bool TStickyEdit::ClickCheckBox(int Position) {
    TRVItem box;
    if (!ItemAtPosition(Position, box) || !IsCheckBoxItem(this, box)) return false;
    // Read before the toggle, so a box that is unchecked at this point will be checked afterwards.
    const bool nowChecked = TRVDocument::ItemAt(document(), Position).Tag == CheckBoxUnchecked;
    // The loop below selects each piece of text to style it, so the user's selection is kept here
    // and put back at the end.
    int anchor = 0, caret = 0;
    GetSelection(anchor, caret);
    // One group, so a single Undo takes back the box and the styling of its text together.
    BeginUndoGroup(rvutModifyItem);
    ToggleCheckBox(this, Position);
    // The text after the box, up to the next box, follows its state.
    QTextBlock block = document()->findBlock(Position);
    // A block's length includes its paragraph mark, which must stay out: a block at 10 with length
    // 6 ends at 15.
    const int end = block.position() + block.length() - 1;
    for (int pos = Position + 1; pos < end;) {
        TRVItem item;
        if (!ItemAtPosition(pos, item)) break;
        if (IsCheckBoxItem(this, item)) break;
        // Counts an item as at least one character, so the loop moves on even for one of length 0,
        // and does not reach past the paragraph.
        const int itemEnd = std::min(item.Position + std::max(1, item.Length), end);
        QTextCursor w(document());
        w.setPosition(pos);
        w.setPosition(itemEnd, QTextCursor::KeepAnchor);
        setTextCursor(w);
        const TFontInfo& f = Style().TextStyles[size_t(Style().ValidTextNo(item.StyleNo))];
        const quint8 saved = FFontStyles;
        // Carries the wanted strike state to StyleConversion for this one call. The old value
        // comes back right after, so the user's own typing style is not affected.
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
    // Turns the word that ends at the caret into a link when it is an address. Nothing happens
    // with a selection, since there is no single word to judge.
    QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextBlock b = c.block();
    const QString text = b.text().left(c.position() - b.position());
    // Walks back to just behind the last white space, comma or semicolon: for "a,bc" with the
    // caret at the end it stops at 2 and the word is "bc".
    qsizetype start = text.size();
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != u',' && text[start - 1] != u';') --start;
    const QString word = text.mid(start);
    if (word.isEmpty() || !IsURL(word, false)) return;
    TRVItem item;
    // A tag on the item means it is a link already, and linking it again would replace its target.
    if (ItemAtPosition(b.position() + int(start), item) && !item.Tag.isEmpty()) return;
    // The visible text stays as typed, while the link gets the normalized form.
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

// The order matters: completion list, form shortcuts, the Insert key, Enter, then typed
// characters. What depends on the text before the key runs ahead of the base class, and linking
// after a delimiter runs behind it.
void TStickyEdit::keyPressEvent(QKeyEvent* E) {
    const int key = E->key();
    const Qt::KeyboardModifiers mods = E->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The completion list takes its keys first (while shown, its own filter
    // saw them already).
    if (FPopListForm && !FPopListForm->isVisible() && FPopListForm->CheckKeyDown(key)) return;
    // Main-window commands work from here too.
    if (FForm && FForm->FormShortCut(E)) return;
    QTextCursor c = textCursor();
    // With a modifier, Insert goes on to the base editor, where such combinations can serve as
    // copy and paste.
    if (key == Qt::Key_Insert && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
        FInsertMode = !FInsertMode;
        return;
    }
    if (enter && !isReadOnly()) {
        LinkWordBeforeCaret();
        // Fetched again because the call above may have replaced the text and moved the caret.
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
            // The block's length less its paragraph mark equals the box, so the line is otherwise
            // empty. With a box of length 1, that is a block length of 2.
            if (!c.hasSelection() && c.position() == first.Position + first.Length && cb.length() - 1 == first.Length) {
                QTextCursor w(document());
                w.setPosition(first.Position);
                w.setPosition(first.Position + first.Length, QTextCursor::KeepAnchor);
                w.removeSelectedText();
                FAddCheckbox = false;
            } else {
                // The new paragraph does not exist yet. AfterChange sees this flag once the base
                // class has made it and puts the box there.
                FAddCheckbox = true;
            }
        }
        TRichViewEdit::keyPressEvent(E);
        return;
    }
    const QString typed = E->text();
    // Tab counts as text although it is not printable. Keys with Ctrl or Alt are treated as
    // commands and do not reach completion, overwriting or linking.
    const bool printable = !typed.isEmpty() && (typed[0].isPrint() || typed[0] == u'\t') &&
                           !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !isReadOnly()) CompletionKey(typed[0]);
    else if (key == Qt::Key_Backspace && FPopListForm) {
        // CheckAndShowList may close or replace the list, so its pointer is compared with the
        // member before the word is read from it.
        TPopListForm* list = FPopListForm;
        list->CheckAndShowList(QChar(8), list->FTopLeft, list->FTextHeight);
        if (FPopListForm == list && list->FSymbol == TPopListForm::ModeTags) FTagCandidate = list->FCurWord;
    }
    if (printable && !isReadOnly() && !FInsertMode && !c.hasSelection()) {
        // Overwrite: the character after the caret goes, never a line end.
        if (!c.atBlockEnd()) {
            // Selecting the next character lets the base class replace it with the typed one. An
            // existing selection is replaced in the usual way and costs no further character.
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
            // The caret stands behind the delimiter, so it steps back one for the word to end at
            // the caret, and afterwards forward again over the delimiter.
            back.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(back);
            LinkWordBeforeCaret();
            QTextCursor fwd = textCursor();
            fwd.movePosition(QTextCursor::NextCharacter);
            setTextCursor(fwd);
        }
    }
}

// Runs after a change to the text. Besides telling the form, it completes an Enter in a check list
// by giving the new line its box.
void TStickyEdit::AfterChange() {
    if (FAddCheckbox) {
        QTextCursor c = textCursor();
        TRVItem item;
        const bool atStart = c.atBlockStart();
        // Waits until the caret stands at the start of a line, the sign that the paragraph was
        // split. A line that already begins with a box gets no second one.
        if (atStart && !(ItemAtPosition(c.position(), item) && IsCheckBoxItem(this, item) &&
                         item.Position == c.block().position())) {
            // Cleared before the box goes in, because inserting it changes the text and can bring
            // control back here.
            FAddCheckbox = false;
            AddCheckBoxes(this, nullptr);
            // The new line types in plain black.
            const quint8 saved = FFontStyles;
            // The line above may be struck out and grey because its box is checked, and the new
            // line would otherwise inherit that.
            FFontStyles &= quint8(~rvfsStrikeOut);
            ApplyStyleConversion(scStrike);
            FFontStyles = saved;
            FLastFontColor = QColor(0, 0, 0);
            ApplyStyleConversion(scFontColor);
        }
    }
    if (FForm) FForm->EditorChanged();
}

// Brings the list buttons in line with the caret and settles the tag being typed. The list
// commands call it as well, since they can change the state without a caret move.
void TStickyEdit::CaretMoved() {
    const bool bullets = CaretInBullets(), numbering = CaretInNumbering();
    BulletsAction->setChecked(bullets);
    NumberingAction->setChecked(numbering);
    ChBoxesAction->setChecked(SelectionHasCheckBox(this));
    // The tag being typed follows the open list; a finished one joins the note.
    if (FPopListForm && FPopListForm->FSymbol == TPopListForm::ModeTags) {
        // Skipped while a row is being inserted: the caret moves then, but the list still holds
        // the half-typed word.
        if (!FPopListChoosing) FTagCandidate = FPopListForm->FCurWord;
    } else if (!FTagCandidate.trimmed().isEmpty()) {
        // Copied and cleared before the tag is added, so a caret move during that call cannot add
        // it twice.
        const QString tag = FTagCandidate.trimmed();
        FTagCandidate.clear();
        AddNoteTag(tag);
    }
}

// ---- completion -----------------------------------------------------------------------------

TPopListForm* TStickyEdit::PopList() const {
    return FPopListForm.data();
}

// Runs before Ch is in the text, so the caret position is still that of the text before it.
void TStickyEdit::CompletionKey(QChar Ch) {
    const QTextCursor c = textCursor();
    // One line below the caret.
    const QRect r = cursorRect(c);
    // A caret 17 high puts the list 22 below its top; without a usable rectangle 20 is taken.
    const int lineHeight = r.isValid() && r.height() > 0 ? r.height() + 5 : 20;
    const QPoint at = viewport()->mapToGlobal(r.topLeft() + QPoint(0, lineHeight));
    bool setWait = false;
    // The second "#" no longer stands at the start of a word, so the waiting flag lets it through.
    // Any other character clears the flag at the end, and the two signs must therefore follow each
    // other directly.
    if (Ch == u'#' && (FWaitForHash || CaretAtWordStart(c))) {
        // With automatic detection off the list opens on a second "#".
        if (Settings::Tags::DontDetect.Get() && !FWaitForHash) {
            FWaitForHash = true;
            setWait = true;
        } else {
            OpenPopList(TPopListForm::ModeTags);
        }
    } else if (Ch == u'@' && CaretAtWordStart(c)) {
        OpenPopList(TPopListForm::ModePeople);
    } else if (FPopListForm && FPopListForm->FSymbol != TPopListForm::ModeNone) {
        // Held in a local for the same reason as with Backspace: the call may close the list or
        // open another.
        TPopListForm* list = FPopListForm;
        list->CheckAndShowList(Ch, at, lineHeight);
        if (FPopListForm == list && list->FSymbol == TPopListForm::ModeTags) FTagCandidate = list->FCurWord;
    }
    if (!setWait) FWaitForHash = false;
}

// Opens a completion list for tags or for items, closing any earlier one first. Tags are loaded
// once at this point, while items are searched again for each prefix through UpdateItemList.
void TStickyEdit::OpenPopList(char16_t Symbol) {
    FreePopList();
    FPopListLinks.clear();
    // Owned by the editor: it never outlives the handlers below.
    auto* list = new TPopListForm(this, this);
    list->FSymbol = Symbol;
    list->FOnItemSelected = [this](TPopListForm* Sender, int Row, qint64, const QString& Word) {
        PopListItemSelected(Sender, Row, Word);
    };
    if (Symbol == TPopListForm::ModeTags) {
        // Lets a word that is not in the list be finished as a new tag; it reaches
        // PopListItemSelected with a negative row.
        list->FUnknownWords = true;
        // The first call returns the function that supplies the tags, and the second runs it.
        for (const QString& tag : TRichEditFrame::KnownTagsProbe()()) list->FList.push_back({tag, 0});
    } else {
        list->FImageList = MainImageList(TMainImageList::TableIL);
        list->FOnUpdateList = [this](TPopListForm*, const QString& Prefix, TPopListEntries& Rows) {
            UpdateItemList(Prefix, Rows);
        };
    }
    // Covers a list that is deleted by something other than FreePopList.
    QObject::connect(list, &QObject::destroyed, this, [this, list] { PopListDestroyed(list); });
    FPopListForm = list;
    // The list shows above an on-top note.
    if (FForm && FForm->Note() && FForm->Note()->StOnTop()) FForm->SetNotTopmost();
}

// Closes the list at once but deletes it later, since the call may come from one of the list's own
// handlers.
void TStickyEdit::FreePopList() {
    TPopListForm* old = FPopListForm.data();
    if (!old) return;
    // Cleared before hiding, so anything that hiding sets off already finds no open list.
    FPopListForm = nullptr;
    old->hide();
    old->deleteLater();
    // The cleanup is done here and the signal cut off, so the later deletion does not repeat it
    // after a new list has opened.
    PopListDestroyed(old);
    QObject::disconnect(old, &QObject::destroyed, this, nullptr);
}

void TStickyEdit::PopListDestroyed(TPopListForm* Sender) {
    // A newer list may already be open; only the one that went is forgotten.
    if (FPopListForm.data() == Sender || FPopListForm.isNull()) {
        FPopListForm = nullptr;
        FSearchItems.reset();
        FPopListLinks.clear();
    }
    // Takes back the lowering done in OpenPopList, so a note that stays on top returns there.
    if (FForm && FForm->Note() && FForm->Note()->StOnTop()) FForm->UpdateStOnTop();
}

// Fills three lists in step: the rows shown, the links and the search hits. PopListItemSelected
// uses one row number for all three, so an entry added to or left out of one must be treated alike
// in the others.
void TStickyEdit::UpdateItemList(const QString& Prefix, TPopListEntries& Rows) {
    TDB* db = FForm && FForm->Note() ? &FForm->Note()->DB() : nullptr;
    if (!FSearchItems) FSearchItems = std::make_unique<TVexaSearchInfoList>();
    Rows.clear();
    FPopListLinks.clear();
    FSearchItems->Clear();
    // Without a note there is no database to search; the lists are empty by now, so no old rows
    // remain.
    if (!db) return;
    FindItemsByTitle(*db, Prefix.toLower(), *FSearchItems);
    for (qsizetype i = 0; i < FSearchItems->Count(); ++i) {
        const TVexaSearchInfo& hit = *FSearchItems->Get(i);
        Rows.push_back({(hit.TimeStr + hit.Subject).trimmed(), qint64(GetItemTypeImageIndex(db, hit.idItem))});
        FPopListLinks << GetItemLink(*db, ItemTypeOfID(hit.idItem), hit.idItem, hit.idParent);
    }
}

// Replaces the typed word with the chosen row. A tag goes in as text and joins the note, while an
// item goes in as a link titled with its subject.
void TStickyEdit::PopListItemSelected(TPopListForm* Sender, int ItemIndex, const QString& CurWord) {
    if (!Sender || isReadOnly()) return;
    const bool items = Sender->FSymbol == TPopListForm::ModePeople;
    if (ItemIndex < 0) {
        // An unknown word ended by a closing key is a tag as typed.
        if (!items && !CurWord.trimmed().isEmpty()) {
            FTagCandidate.clear();
            AddNoteTag(CurWord.trimmed());
        }
        return;
    }
    // The row number comes from outside, so one beyond the current rows is ignored.
    if (ItemIndex >= int(Sender->Rows().size())) return;
    QTextCursor c = textCursor();
    // With the caret at 8 after "@an", the start is 8 - 2 - 1 = 5 and the sign goes too. For a tag
    // the "#" stays, so "#pro" becomes "#project" when that row is chosen.
    const int end = c.selectionEnd();
    // The "@" goes with the typed word.
    const int start = c.selectionStart() - int(CurWord.size()) - (items ? 1 : 0);
    if (start < 0) return;
    // Keeps CaretMoved from taking the typed fragment as the tag while the text is being replaced.
    FPopListChoosing = true;
    BeginUndoGroup(rvutInsert);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    if (items) {
        c.removeSelectedText();
        setTextCursor(c);
        if (FSearchItems && ItemIndex < FSearchItems->Count() && ItemIndex < FPopListLinks.size())
            InsertHyperlink(this, FSearchItems->Get(ItemIndex)->Subject, FPopListLinks.at(ItemIndex));
        SetCurTextStyleNo(GetJumpStyleNo(this, false));
    } else {
        const QString chosen = Sender->Rows()[size_t(ItemIndex)].Text;
        c.insertText(chosen);
        setTextCursor(c);
        // The chosen tag is added right below; a candidate left over would be added as a second
        // tag at the next caret move.
        FTagCandidate.clear();
        AddNoteTag(chosen);
    }
    EndUndoGroup();
    FPopListChoosing = false;
}

// An empty tag, a missing note or a read-only one is passed over silently, so callers need not
// check.
void TStickyEdit::AddNoteTag(const QString& Tag) {
    TStickyNote* note = FForm ? FForm->Note() : nullptr;
    if (!note || Tag.isEmpty() || note->GetReadOnly()) return;
    note->AddTag(Tag);
}

// ---- mouse, focus ---------------------------------------------------------------------------

void TStickyEdit::mousePressEvent(QMouseEvent* E) {
    // A click ends completion, because the caret may leave the word the list belongs to.
    FreePopList();
    FClickedCheckBoxItem = -1;
    if (E->button() == Qt::LeftButton && !(E->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TRVItem item;
        // The press only remembers the box. The toggle waits for the release over the same box, so
        // dragging away cancels it.
        if (ItemAt(E->position().toPoint(), item) && IsCheckBoxItem(this, item)) FClickedCheckBoxItem = item.Position;
    }
    // Taken before the base class handles the press and moves the caret. The direction is lost:
    // anchor 9 and caret 4 are kept as start 4 and count 5, and come back as 4 to 9.
    int anchor = 0, caret = 0;
    GetSelection(anchor, caret);
    FSaveSelStart = std::min(anchor, caret);
    FSaveSelCount = std::abs(caret - anchor);
    TRichViewEdit::mousePressEvent(E);
}

void TStickyEdit::mouseReleaseEvent(QMouseEvent* E) {
    TRichViewEdit::mouseReleaseEvent(E);
    if (E->button() != Qt::LeftButton) return;
    TRVItem item;
    const bool over = ItemAt(E->position().toPoint(), item);
    // Ctrl or Alt follows the link under the pointer.
    if ((E->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && over && item.Kind == rvikText &&
        !item.Tag.isEmpty()) {
        HideItemHint();
        TRichEditFrame::FollowLink(this, item);
        return;
    }
    // A read-only page keeps its boxes as they are, although its links can still be followed
    // above.
    if (FClickedCheckBoxItem < 0 || isReadOnly()) return;
    if (over && item.Position == FClickedCheckBoxItem) {
        const int at = FClickedCheckBoxItem;
        FClickedCheckBoxItem = -1;
        ClickCheckBox(at);
        // The press moved the caret to the box, so the selection from before the click is put back
        // once the box has changed.
        SetSelection(FSaveSelStart, FSaveSelStart + FSaveSelCount);
    }
}

void TStickyEdit::mouseMoveEvent(QMouseEvent* E) {
    // A move without the left button means the press is over, so a remembered box must not react
    // to a later release.
    if (!(E->buttons() & Qt::LeftButton)) FClickedCheckBoxItem = -1;
    const QPoint p = E->position().toPoint();
    TRVItem item;
    const bool over = ItemAt(p, item);
    if (over && IsCheckBoxItem(this, item)) {
        viewport()->setCursor(Qt::ArrowCursor);
        HideItemHint();
    } else {
        viewport()->setCursor(Qt::IBeamCursor);
        // Only an item with a tag is looked up, so plain text under the pointer costs no search.
        const QString hint = over && !item.Tag.isEmpty() ? GetLinkAt(this, p.x(), p.y(), MainDatabase()) : QString();
        if (hint.isEmpty()) {
            HideItemHint();
        } else {
            // Below the text line of the item under the pointer.
            const TRVStyle& st = Style();
            // The font size stands in for the line's height: 24 half points are 12, which puts the
            // hint 20 below the pointer.
            const int down = 8 + (item.Kind == rvikText ? st.TextStyles[size_t(st.ValidTextNo(item.StyleNo))].SizeHalfPoints / 2 : 0);
            ShowItemHint(viewport()->mapToGlobal(p + QPoint(8, down)), hint);
            if (E->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) viewport()->setCursor(Qt::PointingHandCursor);
        }
    }
    TRichViewEdit::mouseMoveEvent(E);
}

void TStickyEdit::wheelEvent(QWheelEvent* E) {
    // While the completion list shows, the wheel scrolls it.
    if (FPopListForm && FPopListForm->isVisible()) {
        // Goes to the list's viewport, the widget that handles scrolling, and the note's text
        // stays still below the list.
        QCoreApplication::sendEvent(FPopListForm->ListLB()->viewport(), E);
        return;
    }
    TRichViewEdit::wheelEvent(E);
}

void TStickyEdit::contextMenuEvent(QContextMenuEvent* E) {
    // Has to come before the menu opens, because it puts the suggestions in and shows or hides the
    // dictionary entries.
    EditPMPopup();
    EditPM->popup(E->globalPos());
}

// ---- spelling ---------------------------------------------------------------------------------

void TStickyEdit::RestartLiveSpelling() {
    // Repainted in either case, so marks that no longer apply vanish even when spelling has been
    // turned off.
    viewport()->update();
    if (!TRichEditFrame::NotesLiveSpelling()) {
        ClearLiveSpelling();
        return;
    }
    StartRichEditLiveSpelling(this);
}

void TStickyEdit::EditPMPopup() {
    // The entries above the first separator are the last opening's suggestions.
    for (QAction* a : EditPM->actions()) {
        if (a->isSeparator()) break;
        // The loop runs over a copy of the action list, so taking entries out of the menu does not
        // disturb it.
        EditPM->removeAction(a);
        a->deleteLater();
    }
    FMisWord.clear();
    // Without active spelling the word stays empty, and the dictionary and ignore handlers do
    // nothing with an empty word.
    const bool onWord = LiveSpellingActive() && IsCaretInMisspelledWord(&FMisWord);
    AddToDictMI->setVisible(onWord);
    IgnoreWordMI->setVisible(onWord);
    if (!onWord) return;
    // This is the leading separator. Inserting each suggestion before it keeps them in the order
    // they were supplied.
    QAction* first = EditPM->actions().value(0);
    for (const QString& word : TRichEditFrame::SpellSuggestions(FMisWord)) {
        auto* a = new QAction(word, EditPM);
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
        QObject::connect(a, &QAction::triggered, this, [this, word] { ReplaceMisspelledWord(word); });
        EditPM->insertAction(first, a);
    }
}

// Looks the word up again when a suggestion is chosen and replaces nothing if the caret is no
// longer in a misspelled one.
void TStickyEdit::ReplaceMisspelledWord(const QString& Word) {
    if (isReadOnly()) return;
    QTextCursor c = textCursor();
    if (!MisspelledWordAt(c.position())) return;
    // The marked word is the spelling runner's word holding the caret.
    const QTextBlock b = c.block();
    const QString text = b.text();
    const int offset = c.position() - b.position();
    int from = 0, start = 0, length = 0;
    while (RVNextWord(text, from, start, length)) {
        // Both edges count as inside. In "teh cat" a caret at 0, 2 or 3 falls in the word at 0
        // with length 3.
        if (offset >= start && offset <= start + length) {
            c.setPosition(b.position() + start);
            c.setPosition(b.position() + start + length, QTextCursor::KeepAnchor);
            c.insertText(Word);
            setTextCursor(c);
            return;
        }
        // Words come in rising order, so once one starts behind the caret none of the later ones
        // can hold it.
        if (start > offset) return;
        from = start + length;
    }
}

// ---- date and time, plain paste -----------------------------------------------------------------

void TStickyEdit::InsertDateTime(bool ShowDialog) {
    // Whether the rename field has the focus is noted now, since the dialog takes the focus away
    // before the text is ready.
    QLineEdit* rename = FForm ? FForm->PageRenameField() : nullptr;
    const bool renaming = rename && rename->hasFocus();
    if (isReadOnly() || !(hasFocus() || renaming)) return;
    // The dialog shows above the note, and the focus it takes saves nothing.
    if (FForm) FForm->SetWindowTopmost(true);
    // While this is set, focusOutEvent returns early, so opening the dialog neither saves the note
    // nor changes its scroll bars.
    FExitDetached = true;
    // The date is written into a temporary editor and read back as plain text, so the same result
    // can go into the note or into the one-line rename field.
    QTextEdit scratch;
    InsertDateTimeIntoControl(&scratch, ShowDialog);
    FExitDetached = false;
    // Undoes the raising above, but leaves a note alone that is meant to stay on top.
    if (FForm && FForm->Note() && !FForm->Note()->StOnTop()) FForm->SetWindowTopmost(false);
    const QString text = scratch.toPlainText();
    // Nothing was inserted, as when the dialog is cancelled, so the target is left untouched.
    if (text.isEmpty()) return;
    if (renaming) rename->insert(text);
    else insertPlainText(text);
}

void TStickyEdit::PastePlainClipboard() {
    if (isReadOnly()) return;
    PasteRichText(*this, true, nullptr);
    ensureCursorVisible();
}

// Scroll bars show only with the focus, so gaining it calls for a new layout.
void TStickyEdit::focusInEvent(QFocusEvent* E) {
    TRichViewEdit::focusInEvent(E);
    if (FForm) FForm->UpdateEditorLayout();
}

// Hides the bars first and then lets the form save. A move into the editor's own children or its
// parent panel is not treated as leaving.
void TStickyEdit::focusOutEvent(QFocusEvent* E) {
    TRichViewEdit::focusOutEvent(E);
    if (!FForm || FExitDetached) return;
    FForm->UpdateEditorLayout();
    // Null when no widget of the application has the focus any more; the check below lets that
    // through, so switching to another program saves the note.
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
    // Text beside the picture means that the source offers more than a bitmap, and our own format
    // would lose its structure as a picture, so both go to the formatted paste.
    if (m->hasImage() && !m->hasText() && !m->hasFormat(QString::fromLatin1(NativeMime))) {
        // An undecodable bitmap inserts nothing.
        PasteBitmapInto(*this, m);
        return;
    }
    PasteRichText(*this, false, nullptr);
}
