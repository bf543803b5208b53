// The rich-text field's formatting: style conversions, the colour and
// list commands, check boxes, links (dialog, removal, following, the mouse
// over them, targets kept in step with their text), the enabled states of
// the commands, pasting and date insertion.

#include "modules/frames/TagEditFrame.h"

#include "core/db/schema/Database.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/TagsList.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/frames/HtmlImport.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>

namespace {

// The mask drops the alpha byte, so the test looks at red, green and blue alone. This grey is the
// one ToggleCheckBoxAt gives to the text behind a ticked box, which is how unticking recognises
// it.
bool TagEditFormatIsGrey(const QColor& C) { return (C.rgb() & 0xFFFFFF) == 0x808080; }

// Word delimiters of the field's double click.
bool TagEditIsDelimiter(QChar C) {
    static const QString Delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u201E\u00AB\u00BB\u2014");
    // U+2028 and U+2029 are Qt's line and paragraph separators. U+FFFC stands in a block's text
    // for an embedded object, so a word also ends at a picture or a check box.
    return Delimiters.contains(C) || C == u'\t' || C == QChar(0x2028) || C == QChar(0x2029) || C == QChar(0xFFFC);
}

// The hidden editor a paste goes through first.
class TagEditFormatHiddenEditor : public TRichViewEdit {
public:
    // Opens the protected paste of the base class. This class does not override it, so the data
    // goes through the engine's own paste and not back through the frame.
    void PasteData(const QMimeData& Data) { insertFromMimeData(&Data); }
};

} // namespace

// Works on its own copy of F, with the name and the standard flag neutralised on both sides, so
// that two styles which merely carry different names count as equal. When nothing matches it
// appends to TextStyles, which can move the vector's storage: a caller must not hold a reference
// to a text style across this call.
int TTagEditFrame::FindOrAddStyle(TRVStyle& St, TFontInfo F, int Preferred) {
    F.Standard = false;
    F.StyleName.clear();
    F.NextStyleNo = -1;
    auto Same = [&F](TFontInfo O) {
        O.Standard = false;
        O.StyleName.clear();
        return O.IsEqual(F);
    };
    // The preferred number is tried first, so a conversion that changes nothing gives back the
    // number it started from, even when an equal style stands earlier in the sheet.
    if (Preferred >= 0 && Preferred < int(St.TextStyles.size()) && Same(St.TextStyles[size_t(Preferred)]))
        return Preferred;
    // Styles named MS_ are the search highlights made by ConvertStyle, and each is tied by its
    // name to the style it covers. Ordinary text must not be given one, however alike the look.
    for (size_t i = 0; i < St.TextStyles.size(); ++i)
        if (!St.TextStyles[i].StyleName.startsWith(QLatin1String("MS_")) && Same(St.TextStyles[i])) return int(i);
    St.TextStyles.push_back(F);
    return int(St.TextStyles.size()) - 1;
}

QString TTagEditFrame::ItemText(const TRVItem& Item) const {
    // Only the item's own characters: the field may hold a long text.
    QTextCursor C(FEditor->document());
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    return C.selectedText();
}

// --- style conversions ------------------------------------------------------------------

int TTagEditFrame::ConvertStyle(int StyleNo, int Code) {
    // A plain-text field takes no formatting, so the number goes back untouched.
    if (TextMode) return StyleNo;
    TRVStyle& St = FEditor->Style();
    StyleNo = St.ValidTextNo(StyleNo);
    // A copy, as the conversion edits it and the add at the end may move the vector it came from.
    TFontInfo F = St.TextStyles[size_t(StyleNo)];
    // Sets or clears the bit as FFontStyles says instead of flipping it run by run. A selection
    // that is half bold thus becomes bold throughout, while its italic and its colours stay as
    // they are.
    auto Bit = [&](quint8 B) { F.Style = (FFontStyles & B) ? (F.Style | B) : (F.Style & ~B); };
    switch (Code) {
    case tefcBold: Bit(rvfsBold); break;
    case tefcItalic: Bit(rvfsItalic); break;
    case tefcUnderline: Bit(rvfsUnderline); break;
    case tefcStrike: Bit(rvfsStrikeOut); break;
    case tefcFontColor: F.Color = LastFontColor; break;
    case tefcBackColor: F.BackColor = LastBackColor; break;
    case tefcHighlight: {
        // Text that is highlighted already keeps its style, so a second pass does not stack one
        // highlight on another.
        if (F.StyleName.startsWith(QLatin1String("MS_"))) return StyleNo;
        const QColor Hi = palette().color(QPalette::Highlight), HiText = palette().color(QPalette::HighlightedText);
        // Text that already wears the palette's highlight colours would not stand out in them, so
        // its two colours are exchanged.
        if (F.BackColor.isValid() && F.BackColor.rgb() == Hi.rgb() && F.Color.rgb() == HiText.rgb()) {
            std::swap(F.BackColor, F.Color);
        } else if (IsDarkTheme()) {
            F.BackColor = QColor(0xFF, 0xEE, 0x80);
            F.Color = QColor(0, 0, 0);
        } else {
            F.BackColor = Hi;
            F.Color = HiText;
        }
        F.Jump = false;
        // The name records the covered style: highlighting style 3 gives "MS_3". Two styles that
        // look the same once highlighted therefore still get separate highlight styles.
        F.StyleName = QStringLiteral("MS_%1").arg(StyleNo);
        F.Standard = false;
        F.NextStyleNo = -1;
        // The sheet's own search is used here because FindOrAddStyle clears the name, and with it
        // the number of the covered style.
        return St.FindOrAddTextStyle(F, StyleNo);
    }
    case tefcLinkLook:
        F.Jump = true;
        F.Color = QColor(0, 0, 255);
        F.Style |= rvfsUnderline;
        break;
    default: return StyleNo;
    }
    return FindOrAddStyle(St, F, StyleNo);
}

int TTagEditFrame::ConvertParaStyle(int ParaNo, int Code) {
    TRVStyle& St = FEditor->Style();
    ParaNo = St.ValidParaNo(ParaNo);
    if (Code != CheckBoxParaConversion) return ParaNo;
    // The box is looked for at the start of the caret's paragraph, as ParaNo alone does not say
    // which paragraph is meant. If there is no box, the paragraph style stays as it is.
    const QTextBlock B = FEditor->textCursor().block();
    TRVItem First;
    if (!(FEditor->ItemAtPosition(B.position(), First) && IsCheckBoxItem(FEditor, First))) return ParaNo;
    // The hanging indent lines the text of wrapped lines up behind the box.
    const TRVItemData Box = TRVDocument::ItemAt(FEditor->document(), First.Position);
    // The width taken by the box: its spacing on both sides, the image, and 2 more. With a spacing
    // of 1 and an image 13 wide this gives 17; the left indent of 17 and first indent of -17
    // cancel out on the first line, and wrapped lines start at 17.
    const int Indent = 2 * Box.Picture.SpacingH + CheckBoxImage(0).width() + 2;
    TParaInfo P = St.ParaStyles[size_t(ParaNo)];
    P.LeftIndent = Indent;
    P.FirstIndent = -Indent;
    P.Standard = false;
    P.StyleName.clear();
    P.NextParaNo = -1;
    return St.FindOrAddParaStyle(P, ParaNo);
}

// FFontStyles holds the wanted font bits, and ConvertStyle reads them while the editor converts
// the selection. The flip must therefore come before ApplyStyleConversion, or the conversion would
// apply the old state again.
void TTagEditFrame::ToggleFontStyle(int Code) {
    quint8 Bit = 0;
    QAction* A = nullptr;
    switch (Code) {
    case tefcBold: Bit = rvfsBold; A = Bold; break;
    case tefcItalic: Bit = rvfsItalic; A = Italic; break;
    case tefcUnderline: Bit = rvfsUnderline; A = Underline; break;
    case tefcStrike: Bit = rvfsStrikeOut; A = Strike; break;
    default: return;
    }
    FFontStyles ^= Bit;
    A->setChecked(FFontStyles & Bit);
    FEditor->ApplyStyleConversion(Code);
}

void TTagEditFrame::ApplyFontColor(const QColor& Color) {
    // Pure black and white are stored as near colours, so that they stay
    // explicit colours in the markup (black is the base colour, white the
    // writer leaves out with it on a dark look).
    QColor C = Color;
    // An invalid colour reads as black here and so becomes 0x010000 as well, which leaves
    // LastFontColor valid in each case.
    if ((C.rgb() & 0xFFFFFF) == 0xFFFFFF) C = QColor(0xFE, 0xFF, 0xFF);
    else if ((C.rgb() & 0xFFFFFF) == 0) C = QColor(0x01, 0x00, 0x00);
    // Stored before the conversion runs, because ConvertStyle takes the colour from this field and
    // not from a parameter.
    LastFontColor = C;
    FEditor->ApplyStyleConversion(tefcFontColor);
}

void TTagEditFrame::ApplyBackColor(const QColor& Color) {
    // An invalid colour is allowed here and means no background; the menu passes one for clNone.
    LastBackColor = Color;
    FEditor->ApplyStyleConversion(tefcBackColor);
}

void TTagEditFrame::FillColorMenu(QMenu* Menu, bool Background) {
    const TRVStyle& St = FEditor->Style();
    const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(FEditor->CurTextStyleNo()))];
    const QColor Cur = Background ? F.BackColor : F.Color;
    const TColor Default = Background ? clNone : FromQColor(palette().color(QPalette::WindowText));
    const TColor Current = Cur.isValid() ? FromQColor(Cur) : clNone;
    ::FillColorMenu(Menu, [this, Background](QAction* Item) {
        TColor Picked = TColor(MenuItemData(Item).Tag);
        // A tag of -1 marks the entry that asks for a colour. The dialog starts from the colour
        // last applied, and cancelling it leaves both the text and that colour alone.
        if (Picked == -1) {
            const QColor Last = Background ? LastBackColor : LastFontColor;
            Picked = Last.isValid() ? FromQColor(Last) : clNone;
            if (!ExecuteColorDialog(this, Picked)) return;
        }
        const QColor C = Picked == clNone ? QColor() : ToQColor(Picked);
        if (Background) ApplyBackColor(C);
        else ApplyFontColor(C);
    }, Default, Current, QString());
}

// --- check boxes -----------------------------------------------------------------------

void TTagEditFrame::ToggleCheckBoxAt(int Position) {
    TRVItem Box;
    if (!FEditor->ItemAtPosition(Position, Box) || !IsCheckBoxItem(FEditor, Box)) return;
    // Read before ToggleCheckBox changes the tag; the loop below needs to know which way the box
    // is going.
    const bool Checking = Box.Tag == CheckBoxUnchecked;
    const QColor SavedColor = LastFontColor;
    const QColor WindowText = palette().color(QPalette::WindowText);
    // No early return may be added between here and the end: painting would stay switched off and
    // the undo group would stay open.
    FEditor->setUpdatesEnabled(false);
    // The box and the restyled text share one group, so a single undo takes back both.
    FEditor->BeginUndoGroup(rvutModifyItem);
    ToggleCheckBox(FEditor, Position);
    TRVStyle& St = FEditor->Style();
    const QTextBlock B = FEditor->document()->findBlock(Position);
    // A block's length counts its paragraph separator, which is left out here. A paragraph at 10
    // with five characters has length 6, so End is 15, the position of the separator.
    const int End = B.position() + B.length() - 1;
    int LastChanged = Position;
    QTextCursor W(FEditor->document());
    // The loop has no step of its own: each pass either moves Pos past the item or leaves. The
    // qMax below keeps an item of length zero from holding it in place.
    for (int Pos = Position + 1; Pos < End;) {
        TRVItem It;
        if (!FEditor->ItemAtPosition(Pos, It)) break;
        if (It.Kind != rvikText) {
            // A second box in the same paragraph ends the run, so a box governs just the text up
            // to the next one.
            if (IsCheckBoxItem(FEditor, It)) break;
            Pos = It.Position + qMax(1, It.Length);
            continue;
        }
        TFontInfo F = St.TextStyles[size_t(St.ValidTextNo(It.StyleNo))];
        if (Checking) {
            F.Style |= rvfsStrikeOut;
            // Only text in plain black or the window text colour turns grey; coloured text is
            // struck out and keeps its colour. Black picked through ApplyFontColor is stored as
            // 0x010000, so it counts as coloured here.
            if ((F.Color.rgb() & 0xFFFFFF) == 0 || F.Color.rgb() == WindowText.rgb()) F.Color = QColor(0x80, 0x80, 0x80);
        } else {
            F.Style &= ~rvfsStrikeOut;
            if (TagEditFormatIsGrey(F.Color)) F.Color = WindowText;
        }
        const int No = FindOrAddStyle(St, F, It.StyleNo);
        // Cut to the part from Pos up to the paragraph's end, so the separator and the text before
        // the box are not touched.
        const int From = qMax(Pos, It.Position), To = qMin(End, It.Position + It.Length);
        W.setPosition(From);
        W.setPosition(To, QTextCursor::KeepAnchor);
        // setCharFormat replaces the whole format, so the item's tag is passed along; without it a
        // link in the line would lose its target.
        W.setCharFormat(FEditor->RVData().TextFormat(No, It.Tag));
        LastChanged = From;
        Pos = To;
    }
    FEditor->EndUndoGroup();
    LastFontColor = SavedColor;
    // The selection collapses to its start.
    QTextCursor C = FEditor->textCursor();
    const int Start = C.hasSelection() ? C.selectionStart() : LastChanged;
    C.setPosition(Start);
    FEditor->setTextCursor(C);
    // The mouse press saved the selection as it was before the toggle. These fields are brought in
    // line with the collapsed caret.
    FSaveSelStart = Start;
    FSaveSelCount = 0;
    FEditor->setUpdatesEnabled(true);
}

void TTagEditFrame::ToggleCheckBoxes() {
    if (!FMultiLine || FEditor->isReadOnly()) return;
    // One box anywhere in the selection is enough to make the command a removal; boxes are added
    // when the selection holds none.
    if (SelectionHasCheckBox(FEditor)) {
        RemoveCheckBoxes(FEditor, false);
    } else {
        // Boxes and lists do not mix; the boxed paragraphs get the hanging indent.
        AddCheckBoxes(FEditor, nullptr);
    }
    UpdateActions();
}

// --- lists ---------------------------------------------------------------------------------

void TTagEditFrame::ApplyList(bool Numbered) {
    if (!FMultiLine || FEditor->isReadOnly()) return;
    TRVStyle& St = FEditor->Style();
    QAction* A = Numbered ? NumberingList : BulletsList;
    // The check mark read next decides between adding and removing. A click on a checkable action
    // has already flipped it, so it is first set again from the caret's paragraph.
    UpdateActions();
    const bool Remove = A->isChecked();
    int ListNo = -1;
    if (!Remove) {
        TRVListInfo L;
        const TFontInfo& Caret = St.TextStyles[size_t(St.ValidTextNo(FEditor->CurTextStyleNo()))];
        // Each level sits 24 further in than the one before, with the text 24 behind its marker:
        // level 1 has its marker at 24 and its text at 48, level 2 at 48 and 72.
        for (int n = 1; n <= TRVListInfo::MaxLevels; ++n) {
            TRVListLevel Lv;
            Lv.MarkerIndent = 24 * n;
            Lv.LeftIndent = 24 * n + 24;
            Lv.FirstIndent = 0;
            if (Numbered) {
                Lv.ListType = rvlstDecimal;
                // For n = 1, arg(0) turns the literal into "%%0:s." and the removal below leaves
                // "%0:s.", which refers to the level by its zero-based number.
                Lv.FormatString = QStringLiteral("%%%1:s.").arg(n - 1);
                Lv.FormatString.remove(0, 1); // "%%%d:s." formats to "%d:s."
                // The numbers take the look of the text at the caret. Two lists typed in different
                // fonts thus differ in their levels and are not joined by the search below.
                Lv.FontName = Caret.FontName;
                Lv.FontSizeHalfPoints = Caret.SizeHalfPoints;
                Lv.FontColor = Caret.Color;
                Lv.FontStyle = Caret.Style;
            } else {
                Lv.ListType = rvlstBullet;
                Lv.FormatString = QString(QChar(0xB7));
                Lv.FontName = QStringLiteral("Symbol");
                Lv.FontCharset = 2;
                Lv.FontSizeHalfPoints = 20;
            }
            L.Levels.push_back(Lv);
        }
        ListNo = -1;
        if (Numbered) {
            // A numbered list next to the selection continues its numbering.
            const QTextCursor C = FEditor->textCursor();
            // The search covers one paragraph before the selection through one after it. At the
            // start of the document there is no paragraph before, so it begins with the first one.
            QTextBlock First = FEditor->document()->findBlock(C.selectionStart()).previous();
            QTextBlock Last = FEditor->document()->findBlock(C.selectionEnd()).next();
            if (!First.isValid()) First = FEditor->document()->begin();
            for (QTextBlock B = First; B.isValid(); B = B.next()) {
                const TRVParaData P = TRVDocument::ParaOfBlock(B);
                if (St.IsValidListNo(P.ListNo)) {
                    TRVListInfo Other = St.ListStyles[size_t(P.ListNo)];
                    // Id, name and standard flag are levelled out, so the comparison comes down to
                    // how the lists look and number.
                    Other.ListId = L.ListId;
                    Other.StyleName = L.StyleName;
                    Other.Standard = L.Standard;
                    if (Other == L) {
                        ListNo = P.ListNo;
                        break;
                    }
                }
                // Tested after the paragraph was examined, so Last itself is included. When the
                // selection reaches the final paragraph, Last is invalid and the loop runs out by
                // itself.
                if (Last.isValid() && B == Last) break;
            }
        }
        if (ListNo < 0) ListNo = St.FindOrAddListStyle(L);
    }
    FEditor->BeginUndoGroup(rvutPara);
    const QTextCursor C = FEditor->textCursor();
    QTextCursor W(FEditor->document());
    for (QTextBlock B = FEditor->document()->findBlock(C.selectionStart()); B.isValid(); B = B.next()) {
        TRVParaData P = TRVDocument::ParaOfBlock(B);
        // Whether to add or remove was settled once from the caret's paragraph, so a mixed
        // selection comes out uniform. Paragraphs that were in another list move to this one at
        // the top level.
        P.ListNo = Remove ? -1 : ListNo;
        P.ListLevel = 0;
        P.ListStart = -1;
        W.setPosition(B.position());
        W.setBlockFormat(FEditor->RVData().ParaFormat(P));
        // Tested after the change, so the paragraph holding the selection's end is included, even
        // when the selection stops right at its start.
        if (B.contains(C.selectionEnd())) break;
    }
    FEditor->EndUndoGroup();
    FEditor->viewport()->update();
    UpdateActions();
}

void TTagEditFrame::ToggleBullets() { ApplyList(false); }
void TTagEditFrame::ToggleNumbering() { ApplyList(true); }

// --- states -----------------------------------------------------------------------------

void TTagEditFrame::RichViewEditCurTextStyleChanged() {
    const TRVStyle& St = FEditor->Style();
    const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(FEditor->CurTextStyleNo()))];
    // Takes the font bits over from the style at the caret, so that the next ToggleFontStyle flips
    // what the buttons show and not what was last chosen elsewhere.
    FFontStyles = F.Style & (rvfsBold | rvfsItalic | rvfsUnderline | rvfsStrikeOut);
    Bold->setChecked(F.Bold());
    Italic->setChecked(F.Italic());
    Underline->setChecked(F.Underline());
    Strike->setChecked(F.StrikeOut());
}

void TTagEditFrame::UpdateActions() {
    const bool Focused = FEditor->hasFocus();
    const bool Writable = !FEditor->isReadOnly();
    const bool Format = isEnabled() && Focused && Writable;
    const QString Plain = FEditor->toPlainText();
    // A field showing just language text 410 is not styled; InsertLinkByDialog likewise treats
    // that text as no text.
    const bool Styled = Format && !TextMode && Plain != GetLangStr(410);
    for (QAction* A : {Bold, Italic, Underline, Strike}) A->setEnabled(Styled);
    FontColor->setEnabled(Styled);
    FontBgColor->setEnabled(Styled);
    Hyperlink->setEnabled(Format && !TextMode);
    InsDateTime->setEnabled(Format && !TextMode);
    InsDateTimeDialog->setEnabled(Format);
    PastePlain->setEnabled(Format);
    // Finding changes nothing, so unlike the formatting commands it stays enabled in a read-only
    // field.
    FindNext->setEnabled(isEnabled() && Focused);
    ChBoxes->setEnabled(Format && FMultiLine);
    NumberingList->setEnabled(Format && FMultiLine);
    BulletsList->setEnabled(Format && FMultiLine);
    ChBoxes->setChecked(SelectionHasCheckBox(FEditor));
    const TRVStyle& St = FEditor->Style();
    const TRVParaData P = TRVDocument::ParaOfBlock(FEditor->textCursor().block());
    const bool InList = St.IsValidListNo(P.ListNo);
    // The two tests are not opposites: a list that mixes numbered and bulleted levels checks
    // neither button, and ApplyList then adds a list instead of removing one.
    NumberingList->setChecked(InList && St.ListStyles[size_t(P.ListNo)].AllNumbered());
    BulletsList->setChecked(InList && !St.ListStyles[size_t(P.ListNo)].HasNumbering());
    const QTextCursor C = FEditor->textCursor();
    Undo->setEnabled(Writable && FEditor->document()->isUndoAvailable());
    Redo->setEnabled(Writable && FEditor->document()->isRedoAvailable());
    Paste->setEnabled(Writable && FEditor->canPaste());
    Cut->setEnabled(Focused && Writable && C.hasSelection());
    Copy->setEnabled(Focused && C.hasSelection());
    SelectAll->setEnabled(Focused && !FEditor->document()->isEmpty());
}

void TTagEditFrame::RichViewEditChange() {}

// --- links -----------------------------------------------------------------------------------

void TTagEditFrame::InsertLinkByDialog() {
    if (FEditor->isReadOnly() || TextMode) return;
    QString Target;
    TRichEditFrame::GetSelectedLink(FEditor, Target);
    QString Text = FEditor->textCursor().selectedText();
    // Qt reports breaks inside a selection as U+2029 and U+2028. A link's text has to fit on one
    // line, so a selection across lines starts the dialog with an empty text.
    if (Text.contains(QChar(0x2029)) || Text.contains(QChar(0x2028)) || Text.contains(u'\r') || Text.contains(u'\n') ||
        Text == GetLangStr(410))
        Text.clear();
    const auto& Dialog = Hooks().HyperlinkDialog;
    const bool Ok = Dialog ? Dialog(this, Text, Target, OnlyInternetLink)
                           : ExecuteHyperlinkDialog(this, Text, Target, OnlyInternetLink);
    // Left before the undo group opens, so cancelling changes nothing and leaves no undo step
    // behind.
    if (!Ok) return;
    FEditor->BeginUndoGroup(rvutInsert);
    QTextCursor C = FEditor->textCursor();
    if (C.hasSelection()) {
        C.removeSelectedText();
        // textCursor() hands out a copy. It is set back so that the link goes in where the removed
        // text stood.
        FEditor->setTextCursor(C);
    }
    InsertHyperlink(FEditor, Text, Target);
    FEditor->EndUndoGroup();
    // Set before the callback, so that the owner can read the target from within OnLinkInserted.
    InsertedLinkTarget = Target;
    if (OnLinkInserted) OnLinkInserted(this);
}

void TTagEditFrame::RemoveLink() {
    QString Target;
    if (!TRichEditFrame::GetSelectedLink(FEditor, Target)) return;
    QTextCursor C = FEditor->textCursor();
    const QString Text = C.selectedText();
    TRVItem It;
    // The item is fetched while the link still stands, as its style number is needed after the
    // text is gone.
    if (!FEditor->ItemAtPosition(C.selectionStart(), It)) return;
    FEditor->BeginUndoGroup(rvutModifyItem);
    C.removeSelectedText();
    FEditor->setTextCursor(C);
    // The text is typed again in the counterpart of its style without the link look, and with an
    // empty target, so it stays in place as ordinary text.
    FEditor->SetCurTextStyleNo(GetJumpStyleNo(FEditor, false, It.StyleNo));
    InsertHyperlink(FEditor, Text, QString());
    FEditor->EndUndoGroup();
}

void TTagEditFrame::FollowLinkAtCaret() {
    TRVItem It;
    const int Pos = FEditor->textCursor().position();
    // A caret right behind a link belongs to the item after it. With a link over positions 5 to 8
    // and the caret at 9, the lookup at 9 finds no tag and the one at 8 finds the link.
    if (!FEditor->ItemAtPosition(Pos, It) || It.Tag.isEmpty())
        if (!(Pos > 0 && FEditor->ItemAtPosition(Pos - 1, It))) return;
    RichViewEditExit();
    TRichEditFrame::FollowLink(FEditor, It);
}

void TTagEditFrame::RefreshLinkStates() {
    CollectLinks(FEditor, FLinkWatch.get());
    FEditor->viewport()->update();
}

// --- the mouse ---------------------------------------------------------------------------

bool TTagEditFrame::HandleMousePress(QMouseEvent* E) {
    if (FPopListForm) {
        TPopListForm* List = FPopListForm;
        // The member is cleared before the list is hidden, so code that runs during the hiding
        // already finds no open list. deleteLater keeps the object alive until control is back in
        // the event loop.
        FPopListForm = nullptr;
        List->hide();
        List->deleteLater();
    }
    const QTextCursor C = FEditor->textCursor();
    FSaveSelStart = C.selectionStart();
    FSaveSelCount = C.selectionEnd() - C.selectionStart();
    FClickedCheckBoxItem = -1;
    TRVItem It;
    const bool Over = FEditor->ItemAt(E->position().toPoint(), It);
    if (E->button() == Qt::RightButton) {
        // The new cursor has no selection: a right click moves the caret to the clicked place and
        // drops what was selected.
        QTextCursor K = FEditor->cursorForPosition(E->position().toPoint());
        FEditor->setTextCursor(K);
        return false;
    }
    if (E->button() != Qt::LeftButton || !Over) return false;
    if (IsCheckBoxItem(FEditor, It)) {
        // The press just remembers the box; the toggle waits for the release in
        // HandleMouseRelease. Returning true reports the press as used.
        FClickedCheckBoxItem = It.Position;
        return true;
    }
    FLinkFollowing = (E->modifiers() & Qt::ControlModifier) && It.Kind == rvikText && !It.Tag.isEmpty();
    return false;
}

bool TTagEditFrame::HandleMouseRelease(QMouseEvent* E) {
    TRVItem It;
    const bool Over = FEditor->ItemAt(E->position().toPoint(), It);
    const int Clicked = FClickedCheckBoxItem;
    // Cleared at once whatever the button, so a remembered box does not outlive its own click.
    FClickedCheckBoxItem = -1;
    if (E->button() == Qt::LeftButton && Clicked >= 0) {
        // Pressing on a box and releasing elsewhere toggles nothing, but the release still counts
        // as used, since its press was.
        if (Over && It.Position == Clicked && IsCheckBoxItem(FEditor, It) && !FEditor->isReadOnly())
            ToggleCheckBoxAt(Clicked);
        return true;
    }
    const bool Follow = E->button() == Qt::MiddleButton ||
                        (E->button() == Qt::LeftButton &&
                         ((E->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || ImmediateJump));
    FLinkFollowing = false;
    if (!Follow || !Over || It.Kind != rvikText) return false;
    const QString Text = ItemText(It);
    // Text without a target is followed as well if it reads as a URL by itself; surrounding blanks
    // do not matter.
    if (It.Tag.isEmpty() && !IsURL(Text.trimmed(), InclSimple)) return false;
    TRichEditFrame::FollowLink(FEditor, It);
    return true;
}

void TTagEditFrame::HandleMouseMove(QMouseEvent* E) {
    TRVItem It;
    const QPoint P = E->position().toPoint();
    if (!FEditor->ItemAt(P, It)) {
        FEditor->viewport()->setCursor(Qt::IBeamCursor);
        HideItemHint();
        return;
    }
    if (IsCheckBoxItem(FEditor, It)) {
        FEditor->viewport()->setCursor(Qt::ArrowCursor);
        HideItemHint();
        return;
    }
    const bool Link = It.Kind == rvikText && !It.Tag.isEmpty();
    if (!Link) {
        FEditor->viewport()->setCursor(Qt::IBeamCursor);
        HideItemHint();
        return;
    }
    // These are the modifiers under which HandleMouseRelease follows a link on a left click, so
    // the cursor announces what the click would do. The hint further down is shown with or without
    // them.
    const bool Jump = (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) || ImmediateJump;
    if (Jump) {
        // The program's link cursor; the hand until the program's cursors are there.
        const QCursor Link = VexaCursor(101);
        FEditor->viewport()->setCursor(Link.shape() == Qt::ArrowCursor ? QCursor(Qt::PointingHandCursor) : Link);
    } else {
        FEditor->viewport()->setCursor(Qt::IBeamCursor);
    }
    const QString Hint = GetLinkAt(FEditor, P.x(), P.y(), MainDatabase());
    if (Hint.isEmpty()) {
        HideItemHint();
        return;
    }
    // QFontInfo gives a pixel height also for a font set in points, where QFont::pixelSize would
    // return -1. With 14 pixels the hint opens 8 to the right of the pointer and 22 below it.
    const int FontPx = QFontInfo(font()).pixelSize();
    ShowItemHint(FEditor->viewport()->mapToGlobal(P + QPoint(8, 8 + FontPx)), Hint);
}

void TTagEditFrame::SelectWordAt(const QPoint& ViewportPos) {
    QTextCursor C = FEditor->cursorForPosition(ViewportPos);
    const QTextBlock B = C.block();
    const QString T = B.text();
    int S = C.position() - B.position(), F = S;
    while (S > 0 && !TagEditIsDelimiter(T.at(S - 1))) --S;
    while (F < T.size() && !TagEditIsDelimiter(T.at(F))) ++F;
    C.setPosition(B.position() + S);
    C.setPosition(B.position() + F, QTextCursor::KeepAnchor);
    FEditor->setTextCursor(C);
}

void TTagEditFrame::PaintTextHint() {
    if (FTextHint.isEmpty() || FEditor->hasFocus() || !FEditor->document()->isEmpty()) return;
    QPainter P(FEditor->viewport());
    P.setFont(font());
    P.setPen(QColor(0x99, 0x99, 0x99));
    // The root frame's margin and padding are where the document's text begins, so the hint sits
    // where the first typed character will appear.
    const QTextFrameFormat M = FEditor->document()->rootFrame()->frameFormat();
    const QRect R = FEditor->viewport()->rect().adjusted(int(M.leftMargin() + M.padding()),
                                                        int(M.topMargin() + M.padding()), 0, 0);
    P.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FTextHint);
}

// --- paste and insertion --------------------------------------------------------------------

void TTagRichViewEdit::insertFromMimeData(const QMimeData* Source) {
    // A read-only field is turned away here, as PasteMimeData does not test for it; code calling
    // that method directly has to check first.
    if (!Source || isReadOnly()) return;
    FFrame->PasteMimeData(*Source);
}

void TTagEditFrame::PasteMimeData(const QMimeData& Source) {
    TRichViewEdit& E = *FEditor;
    bool Done = false;
    // The program's own links: each pair inserted as a link; unreadable
    // data leaves the paste to the engine.
    if (Source.hasFormat(CF_VexaLink)) {
        // The data is a row of strings, each a 32-bit little-endian count of UTF-16 units followed
        // by the units. "Hi" takes 8 bytes: 2, 0, 0, 0 and then four bytes of text.
        const QByteArray Data = Source.data(CF_VexaLink);
        QStringList Parts;
        qsizetype At = 0;
        bool Ok = true;
        while (Ok && At < Data.size()) {
            if (At + 4 > Data.size()) {
                Ok = false;
                break;
            }
            const quint32 N = qFromLittleEndian<quint32>(Data.constData() + At);
            At += 4;
            // The limit is halved instead of the count doubled, because twice a large N would
            // overflow 32 bits and pass. With 10 bytes left, N may be 5 at most.
            if (N > quint32((Data.size() - At) / 2)) {
                Ok = false;
                break;
            }
            Parts << QString(reinterpret_cast<const QChar*>(Data.constData() + At), qsizetype(N));
            At += qsizetype(N) * 2;
        }
        // The strings alternate between text and target, so an odd number is not usable. Four
        // strings give two links with a plain comma and blank between them.
        if (Ok && Parts.size() >= 2 && Parts.size() % 2 == 0) {
            E.BeginUndoGroup(rvutInsert);
            for (qsizetype i = 0; i + 1 < Parts.size(); i += 2) {
                if (i > 0) InsertHyperlink(&E, QStringLiteral(", "), QString());
                InsertHyperlink(&E, Parts[i], Parts[i + 1]);
            }
            E.EndUndoGroup();
        } else {
            // EnginePaste calls the base class directly. Going through the editor's override would
            // lead back into this method without end.
            FEditor->EnginePaste(Source);
        }
        Done = true;
    }
    if (!Done) {
        QString Markup;
        // Data that also offers RTF takes the other branch, where the engine picks among the
        // formats.
        if (Source.hasHtml() && !Source.hasFormat(QStringLiteral("text/rtf"))) {
            // HTML from other programs.
            QString Html = ClipboardHTMLFragment(Source.data(QStringLiteral("text/html")));
            if (Html.isEmpty()) Html = Source.html();
            Markup = NormalizeTagText(HTMLToTagTextMSHTML(Html, DisableFontColor), true);
        } else {
            // Everything else through a hidden editor of the same sheet,
            // written as the field writes its own text.
            TagEditFormatHiddenEditor Hidden;
            // The sheet is copied so that the hidden text uses the field's styles, and the formats
            // are refreshed because they were built from the sheet it replaces.
            Hidden.Style() = E.Style();
            Hidden.RVData().RefreshFormats();
            Hidden.Hooks = E.Hooks;
            Hidden.SetCurTextStyleNo(0);
            // The engine's native format is left out, so the hidden editor has to read one of the
            // general formats.
            QMimeData Copy;
            for (const QString& F : Source.formats())
                if (F != QString::fromLatin1(TRichViewEdit::NativeMime)) Copy.setData(F, Source.data(F));
            Hidden.PasteData(Copy);
            // Boxes become characters before the markup is written; CheckBoxCharsToHotspots at the
            // end of the paste turns them into boxes again in the field.
            CheckBoxHotspotsToChars(Hidden);
            TTagMarkupOptions Options;
            Options.DisableFontColor = DisableFontColor;
            Markup = NormalizeTagText(TagTextFromEditor(Hidden, Options), true);
        }
        // One line: breaks as blanks; without links: their text only.
        if (!FMultiLine)
            Markup.replace(QRegularExpression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
                           QStringLiteral(" "));
        // Done on the finished markup, so links from HTML and from the hidden editor are both
        // covered. The program's own links, inserted further up, do not pass here.
        if (FDontDetectURL) {
            Markup.remove(QRegularExpression(QStringLiteral("<a\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption));
            Markup.remove(QRegularExpression(QStringLiteral("</a>"), QRegularExpression::CaseInsensitiveOption));
        }
        InsertHTMLIntoEditor(E, Markup, PasteUseDefColor);
    }
    // Box characters at line starts become boxes; pasted #tags are reported.
    CheckBoxCharsToHotspots(E, true);
    ScanForTags(Source.hasText() ? Source.text() : QString());
    RefreshLinkStates();
}

void TTagEditFrame::PasteAsPlainText() {
    const QMimeData* M = QApplication::clipboard()->mimeData();
    if (!M || !M->hasText() || FEditor->isReadOnly()) return;
    QString T = M->text();
    // The pair is replaced first, so a Windows line break gives one blank and not two: "a\r\nb"
    // becomes "a b".
    if (!FMultiLine) T.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    // The text goes in with the format at the caret and replaces a selection. It bypasses
    // PasteMimeData, so no box characters are converted and no tags are reported.
    FEditor->textCursor().insertText(T);
}

void TTagEditFrame::InsertDateTime(bool WithDialog) {
    if (FEditor->isReadOnly()) return;
    const auto& H = Hooks().DateTimeText;
    if (H) {
        const QString T = H(this, WithDialog);
        // An empty text from the hook means there is nothing to insert, and a selection then stays
        // as it is.
        if (!T.isEmpty()) FEditor->textCursor().insertText(T);
        return;
    }
    InsertDateTimeIntoControl(FEditor, WithDialog);
}
