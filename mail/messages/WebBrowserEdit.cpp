// The HTML control's editing interface: character and paragraph formatting,
// lists, alignment, colours, the clipboard, undo, the find, link and
// picture dialogs, the selection by cursor positions and HTML insertion,
// all on the control's QTextDocument.
#include "mail/messages/WebBrowser.h"

#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "mail/messages/VariableLinks.h"
#include "mail/window/MailHTML.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

// Edits and reads the control's rich text through copies of its text cursor, with commands gated
// by Readable (a document, not busy) or Editable (also not in browse mode). Character getters
// gather the selected formats through SelectedFormats, and several answer a neutral value when the
// fragments disagree. Setters merge a format holding just the changed property, or go through
// EditSelectedFormats when a property has to disappear. Markup from InsertHTML, the picture dialog
// and pasted picture files meets in InsertHTMLAt, which its callers wrap in an edit block before
// handing the moved cursor back to the widget. A picture or table selected as a whole counts as a
// control selection and is kept apart from text.
const int HTMLFontSizePoints[7] = {8, 10, 12, 14, 18, 24, 36};

// Maps points to the nearest HTML size 1 to 7, or 0 when no positive size is given. The strict
// comparison leaves a tie with the smaller size: 11 points is 1 away from both 10 and 12, so Best
// stays at index 1 and the result is 2.
int HTMLFontSizeOfPoints(double Points) {
    if (Points <= 0) return 0;
    int Best = 0;
    for (int I = 1; I < 7; ++I)
        if (qAbs(HTMLFontSizePoints[I] - Points) < qAbs(HTMLFontSizePoints[Best] - Points)) Best = I;
    return Best + 1;
}

namespace {

// Passed around as a plain int. The switches below handle strike-out in their default branch, so a
// value added here needs its own case in both of them.
enum TCharToggle { ctBold, ctItalic, ctUnderline, ctStrikeOut };

bool CharState(const QTextCharFormat& F, int Which) {
    switch (Which) {
    // Weights above Bold count as bold too; a weight between Normal and Bold does not.
    case ctBold: return F.fontWeight() >= QFont::Bold;
    case ctItalic: return F.fontItalic();
    case ctUnderline: return F.fontUnderline();
    default: return F.fontStrikeOut();
    }
}

// Writes the off state explicitly instead of leaving the property out, because a merge only
// overrides properties that are present in the merged format.
void SetCharStateOf(QTextCharFormat& F, int Which, bool Value) {
    switch (Which) {
    case ctBold: F.setFontWeight(Value ? QFont::Bold : QFont::Normal); break;
    case ctItalic: F.setFontItalic(Value); break;
    case ctUnderline: F.setFontUnderline(Value); break;
    default: F.setFontStrikeOut(Value); break;
    }
}

// The character formats of the selected text, each fragment once; at a bare
// caret the format typing would use.
QList<QTextCharFormat> SelectedFormats(const QTextCursor& C) {
    // The result holds at least one format on every path, which lets callers use first() without a
    // check.
    QList<QTextCharFormat> Out;
    if (!C.hasSelection()) {
        Out << C.charFormat();
        return Out;
    }
    const int Start = C.selectionStart(), End = C.selectionEnd();
    const QTextDocument* D = C.document();
    // A block starting exactly at End is left out: a selection that ends at the start of a
    // paragraph holds none of its characters.
    for (QTextBlock B = D->findBlock(Start); B.isValid() && B.position() < End; B = B.next()) {
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fr = It.fragment();
            // Skips fragments that merely touch the selection. With a selection of 8 to 10, a
            // fragment at 5 with length 3 ends at 8 and contributes nothing.
            if (Fr.position() + Fr.length() <= Start || Fr.position() >= End) continue;
            Out << Fr.charFormat();
        }
    }
    // A selection made only of paragraph breaks has no fragments, so the cursor's own format
    // stands in.
    if (Out.isEmpty()) Out << C.charFormat();
    return Out;
}

// Runs Change on the format of every selected fragment (removals a merge
// cannot do).
void EditSelectedFormats(QTextCursor C, const std::function<void(QTextCharFormat&)>& Change) {
    // The ranges are collected before anything is changed, since setting a format can split or
    // join fragments and upset the iteration over them.
    const int Start = C.selectionStart(), End = C.selectionEnd();
    QList<QPair<int, int>> Ranges;
    for (QTextBlock B = C.document()->findBlock(Start); B.isValid() && B.position() < End; B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fr = It.fragment();
            // Clips the fragment to the selection. For a selection of 4 to 10 over fragments 0 to
            // 6 and 6 to 12 the ranges are 4 to 6 and 6 to 10.
            const int From = qMax(Start, Fr.position()), To = qMin(End, Fr.position() + Fr.length());
            if (From < To) Ranges << qMakePair(From, To);
        }
    // Groups the separate range changes into one undo step.
    C.beginEditBlock();
    for (const auto& R : Ranges) {
        QTextCursor P(C.document());
        P.setPosition(R.first);
        P.setPosition(R.second, QTextCursor::KeepAnchor);
        // The format of the range's own characters, not the one before it.
        QTextCursor At(C.document());
        // A cursor reports the format of the character before it, so the first character of the
        // range is read from one position further on.
        At.setPosition(R.first + 1);
        QTextCharFormat F = At.charFormat();
        Change(F);
        // Replaces the format outright; a merge would bring back the properties that Change
        // cleared.
        P.setCharFormat(F);
    }
    C.endEditBlock();
}

QList<QTextBlock> SelectedBlocks(const QTextCursor& C) {
    QList<QTextBlock> Out;
    const QTextDocument* D = C.document();
    // Stepping back one position keeps a paragraph out when the selection ends right at its start.
    // With blocks at 0 and 6, a selection of 0 to 6 looks up position 5 and yields the first block
    // only. At a bare caret the start and end are equal and the caret's block is taken.
    const QTextBlock Last = D->findBlock(qMax(C.selectionStart(), C.selectionEnd() - (C.hasSelection() ? 1 : 0)));
    for (QTextBlock B = D->findBlock(C.selectionStart()); B.isValid(); B = B.next()) {
        Out << B;
        if (B == Last) break;
    }
    return Out;
}

// The whole table inside the selection, if any.
QTextTable* SelectedTable(const QTextCursor& C) {
    if (!C.hasSelection()) return nullptr;
    // Looks at the direct children of the root frame, so a table nested in another table or frame
    // is not found.
    const auto Frames = C.document()->rootFrame()->childFrames();
    for (QTextFrame* F : Frames) {
        auto* T = qobject_cast<QTextTable*>(F);
        // The selection must enclose the table's start and end markers and may reach at most one
        // position beyond them. For a table with first position 6 and last position 10 it has to
        // start at 5 or before, end at 11 or after, and span no more than 7 positions.
        if (T && T->firstPosition() - 1 >= C.selectionStart() && T->lastPosition() + 1 <= C.selectionEnd() &&
            C.selectionEnd() - C.selectionStart() <= T->lastPosition() - T->firstPosition() + 3)
            return T;
    }
    return nullptr;
}

// A picture occupies a single character in the document, hence the length test of 1.
bool IsPictureSelection(const QTextCursor& C) {
    if (!C.hasSelection() || C.selectionEnd() - C.selectionStart() != 1) return false;
    QTextCursor At(C.document());
    // Read from the end of the selection, because charFormat describes the preceding character and
    // the selection's own cursor may stand at either end.
    At.setPosition(C.selectionEnd());
    return At.charFormat().isImageFormat();
}

// Text of a selection with paragraph and line separators as line breaks.
QString PlainOfSelection(const QTextCursor& C) {
    // Qt returns paragraph breaks as U+2029 and line breaks as U+2028, which plain text consumers
    // would not treat as newlines.
    QString T = C.selectedText();
    T.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    T.replace(QChar::LineSeparator, QLatin1Char('\n'));
    T.remove(QChar::ObjectReplacementCharacter);
    return T;
}

// The picture dialog: a file, its alternate text and an optional width.
class TPictureDialog : public QDialog {
public:
    explicit TPictureDialog(QWidget* Owner) : QDialog(Owner) {
        setWindowTitle(GetLangStr(141));
        auto* Form = new QFormLayout(this);
        auto* Row = new QHBoxLayout;
        FileEd = new QLineEdit(this);
        auto* Browse = new QPushButton(QStringLiteral("..."), this);
        Row->addWidget(FileEd);
        Row->addWidget(Browse);
        Form->addRow(GetLangStr(589), Row);
        AltEd = new QLineEdit(this);
        Form->addRow(GetLangStr(6288), AltEd);
        WidthEd = new QSpinBox(this);
        WidthEd->setRange(0, 10000);
        // The special text is shown at the minimum, so a width of 0 looks blank and stands for no
        // width given.
        WidthEd->setSpecialValueText(QStringLiteral(" "));
        Form->addRow(GetLangStr(3702), WidthEd);
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Form->addRow(Buttons);
        connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(Browse, &QPushButton::clicked, this, [this] {
            const QString F = QFileDialog::getOpenFileName(this, windowTitle(), FileEd->text());
            // A cancelled file picker returns an empty name, and the earlier entry is then kept.
            if (!F.isEmpty()) FileEd->setText(F);
        });
    }
    // Filled in and read back directly by PictureDialog. The widgets are children of the dialog
    // and go away with it.
    QLineEdit *FileEd = nullptr, *AltEd = nullptr;
    QSpinBox* WidthEd = nullptr;
};

} // namespace

// --- availability ----------------------------------------------------------------

bool TWebBrowser::Readable() const {
    // The basic gate for reading. Getters that fail it answer with a neutral value such as false,
    // an empty string, clNone or -1.
    return FHasDocument && !Busy();
}

bool TWebBrowser::Editable() const {
    return Readable() && !GetBrowseMode();
}

// Tests only for a document, not for Busy, so callers that need an idle control check Readable or
// Editable themselves.
bool TWebBrowser::IsControlSelection() const {
    if (!FHasDocument) return false;
    const QTextCursor C = textCursor();
    return IsPictureSelection(C) || SelectedTable(C);
}

// --- character toggles -------------------------------------------------------------

bool TWebBrowser::GetCharState(int Which) const {
    if (!Readable()) return false;
    // The list is not empty even at a bare caret, which makes first() valid here.
    const QList<QTextCharFormat> Formats = SelectedFormats(textCursor());
    const bool First = CharState(Formats.first(), Which);
    // A selection whose parts disagree reads as not set.
    for (const QTextCharFormat& F : Formats)
        if (CharState(F, Which) != First) return false;
    return First;
}

bool TWebBrowser::ToggleCharFormat(int Which) {
    if (!Editable()) return false;
    try {
        // A picture alone takes no character formatting; the command is
        // accepted and changes nothing.
        if (IsControlSelection()) return true;
        // Starts from an empty format so that the merge touches this one property and leaves
        // fonts, colours and links as they are. A mixed selection reads as not set, so toggling it
        // sets the property throughout.
        QTextCharFormat F;
        SetCharStateOf(F, Which, !GetCharState(Which));
        mergeCurrentCharFormat(F);
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

// Reaches the wanted state by toggling. Comparing the state before and after ends the loop when a
// toggle succeeds without effect, as it does on a selected picture; without that test the loop
// would not finish.
void TWebBrowser::SetCharState(int Which, bool Value) {
    while (GetCharState(Which) != Value && Editable()) {
        const bool Before = GetCharState(Which);
        if (!ToggleCharFormat(Which) || GetCharState(Which) == Before) break;
    }
}

bool TWebBrowser::CanToggleBold() const { return Editable(); }
bool TWebBrowser::ToggleBold() { return ToggleCharFormat(ctBold); }
bool TWebBrowser::GetBold() const { return GetCharState(ctBold); }
void TWebBrowser::SetBold(bool Value) { SetCharState(ctBold, Value); }
bool TWebBrowser::CanToggleItalic() const { return Editable(); }
bool TWebBrowser::ToggleItalic() { return ToggleCharFormat(ctItalic); }
bool TWebBrowser::GetItalic() const { return GetCharState(ctItalic); }
void TWebBrowser::SetItalic(bool Value) { SetCharState(ctItalic, Value); }
bool TWebBrowser::CanToggleUnderline() const { return Editable(); }
bool TWebBrowser::ToggleUnderline() { return ToggleCharFormat(ctUnderline); }
bool TWebBrowser::GetUnderline() const { return GetCharState(ctUnderline); }
void TWebBrowser::SetUnderline(bool Value) { SetCharState(ctUnderline, Value); }
bool TWebBrowser::CanToggleStrikeOut() const { return Editable(); }
bool TWebBrowser::ToggleStrikeOut() { return ToggleCharFormat(ctStrikeOut); }

// Answers from the first selected fragment alone, unlike the other three toggles, which require
// the fragments to agree.
bool TWebBrowser::GetStrikeOut() const {
    if (!Readable()) return false;
    return CharState(SelectedFormats(textCursor()).first(), ctStrikeOut);
}

void TWebBrowser::SetStrikeOut(bool Value) {
    while (GetStrikeOut() != Value && Editable()) {
        if (!ToggleStrikeOut() || GetStrikeOut() != Value) break;
    }
}

// --- lists and indentation ------------------------------------------------------------

bool TWebBrowser::GetListState(int Style) const {
    // Looks at the list of the block holding the cursor position, so the other paragraphs of a
    // longer selection do not influence the answer.
    if (!Readable()) return false;
    const QTextList* L = textCursor().currentList();
    return L && L->format().style() == QTextListFormat::Style(Style);
}

// Has three outcomes: a list of the same style is dissolved for the selected paragraphs, a list of
// another style is restyled, and paragraphs outside a list become one.
bool TWebBrowser::ToggleList(int Style) {
    if (!Editable()) return false;
    try {
        QTextCursor C = textCursor();
        C.beginEditBlock();
        if (GetListState(Style)) {
            for (const QTextBlock& B : SelectedBlocks(C)) {
                // Fetched afresh for each block, since the selection may run over several lists or
                // include paragraphs outside them.
                if (QTextList* L = B.textList()) L->remove(B);
                QTextCursor BC(B);
                QTextBlockFormat BF = BC.blockFormat();
                // Taking a block out of a list leaves the list's indentation on the block, so it
                // is set back to the margin.
                BF.setIndent(0);
                BC.setBlockFormat(BF);
            }
        } else if (QTextList* L = C.currentList()) {
            QTextListFormat LF = L->format();
            LF.setStyle(QTextListFormat::Style(Style));
            // The format belongs to the list as a whole, so items outside the selection change
            // style as well.
            L->setFormat(LF);
        } else {
            C.createList(QTextListFormat::Style(Style));
        }
        C.endEditBlock();
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

// The state is asked for this style only: switching bullets off inside a numbered list finds them
// already off and leaves the numbering alone. As in SetCharState, a toggle without effect ends the
// loop.
void TWebBrowser::SetListState(int Style, bool Value) {
    while (GetListState(Style) != Value && Editable()) {
        const bool Before = GetListState(Style);
        if (!ToggleList(Style) || GetListState(Style) == Before) break;
    }
}

bool TWebBrowser::CanToggleBullets() const { return Editable(); }
bool TWebBrowser::ToggleBullets() { return ToggleList(QTextListFormat::ListDisc); }
bool TWebBrowser::GetBullets() const { return GetListState(QTextListFormat::ListDisc); }
void TWebBrowser::SetBullets(bool Value) { SetListState(QTextListFormat::ListDisc, Value); }
bool TWebBrowser::CanToggleNumbering() const { return Editable(); }
bool TWebBrowser::ToggleNumbering() { return ToggleList(QTextListFormat::ListDecimal); }
bool TWebBrowser::GetNumbering() const { return GetListState(QTextListFormat::ListDecimal); }
void TWebBrowser::SetNumbering(bool Value) { SetListState(QTextListFormat::ListDecimal, Value); }

bool TWebBrowser::CanIncreaseIndentation() const { return Editable(); }
bool TWebBrowser::CanDecreaseIndentation() const { return Editable(); }

bool TWebBrowser::IncreaseIndentation() {
    if (!Editable()) return false;
    QTextCursor C = textCursor();
    C.beginEditBlock();
    if (QTextList* L = C.currentList()) {
        QTextListFormat LF = L->format();
        LF.setIndent(LF.indent() + 1);
        // Makes a new list one level deeper instead of changing the existing one, which would
        // shift items outside the selection too.
        C.createList(LF);
    } else {
        for (const QTextBlock& B : SelectedBlocks(C)) {
            QTextCursor BC(B);
            QTextBlockFormat BF = BC.blockFormat();
            BF.setIndent(BF.indent() + 1);
            BC.setBlockFormat(BF);
        }
    }
    C.endEditBlock();
    return true;
}

bool TWebBrowser::DecreaseIndentation() {
    if (!Editable()) return false;
    QTextCursor C = textCursor();
    C.beginEditBlock();
    if (QTextList* L = C.currentList()) {
        QTextListFormat LF = L->format();
        // List levels start at 1, so going below that means leaving the list. A level 2 item moves
        // to level 1, and a level 1 item becomes an ordinary paragraph at the margin.
        if (LF.indent() <= 1) {
            for (const QTextBlock& B : SelectedBlocks(C))
                if (QTextList* BL = B.textList()) {
                    BL->remove(B);
                    QTextCursor BC(B);
                    QTextBlockFormat BF = BC.blockFormat();
                    BF.setIndent(0);
                    BC.setBlockFormat(BF);
                }
        } else {
            LF.setIndent(LF.indent() - 1);
            C.createList(LF);
        }
    } else {
        for (const QTextBlock& B : SelectedBlocks(C)) {
            QTextCursor BC(B);
            QTextBlockFormat BF = BC.blockFormat();
            // Keeps the indent from going negative when the paragraph already stands at the
            // margin.
            BF.setIndent(qMax(0, BF.indent() - 1));
            BC.setBlockFormat(BF);
        }
    }
    C.endEditBlock();
    return true;
}

// --- character formatting ------------------------------------------------------------

bool TWebBrowser::CanRemoveFormat() const { return Editable(); }

bool TWebBrowser::RemoveFormat() {
    if (!CanRemoveFormat()) return false;
    // Underline and font family can each be stored under two properties, and both are listed so
    // that neither form survives. The anchor properties are not listed, so links stay links.
    static const int Removed[] = {QTextFormat::FontWeight,        QTextFormat::FontItalic,
                                  QTextFormat::FontUnderline,     QTextFormat::TextUnderlineStyle,
                                  QTextFormat::FontStrikeOut,     QTextFormat::FontFamilies,
                                  QTextFormat::FontFamily,        QTextFormat::FontPointSize,
                                  QTextFormat::FontSizeAdjustment, QTextFormat::ForegroundBrush,
                                  QTextFormat::BackgroundBrush,   QTextFormat::TextVerticalAlignment};
    auto Clear = [](QTextCharFormat& F) {
        // Taken before the clearing and used after it, so that a real link gets its underline
        // back. A named anchor without a target does not count.
        const bool Link = F.isAnchor() && !F.anchorHref().isEmpty();
        for (int P : Removed) F.clearProperty(P);
        if (Link) F.setFontUnderline(true);
    };
    const QTextCursor C = textCursor();
    if (!C.hasSelection()) {
        QTextCharFormat F = currentCharFormat();
        Clear(F);
        // At a bare caret there is no text to change; this sets the format for what is typed next.
        // It replaces rather than merges, so the cleared properties stay cleared.
        setCurrentCharFormat(F);
    } else {
        EditSelectedFormats(C, Clear);
    }
    return true;
}

bool TWebBrowser::CanSetFontName() const { return Editable(); }

// Returns an empty string when the selected fragments use different fonts. Text without a family
// of its own counts as using the document's default font.
QString TWebBrowser::GetFontName() const {
    if (!Readable()) return QString();
    const QList<QTextCharFormat> Formats = SelectedFormats(textCursor());
    auto Name = [this](const QTextCharFormat& F) {
        const QStringList Families = F.fontFamilies().toStringList();
        return Families.isEmpty() ? document()->defaultFont().family() : Families.first();
    };
    const QString First = Name(Formats.first());
    for (const QTextCharFormat& F : Formats)
        if (Name(F) != First) return QString();
    return First;
}

void TWebBrowser::SetFontName(const QString& Name) {
    if (!CanSetFontName() || Name.isEmpty()) return;
    QTextCharFormat F;
    F.setFontFamilies(QStringList{Name});
    mergeCurrentCharFormat(F);
}

bool TWebBrowser::CanSetFontHTMLSize() const { return Editable(); }

quint8 TWebBrowser::GetFontHTMLSize() const {
    if (!Readable()) return 0;
    const QList<QTextCharFormat> Formats = SelectedFormats(textCursor());
    auto Size = [this](const QTextCharFormat& F) {
        // Text without its own size takes the document's default. A default font set in pixels
        // reports -1 points, which turns into size 0.
        const double Pt = F.hasProperty(QTextFormat::FontPointSize) ? F.fontPointSize() : document()->defaultFont().pointSizeF();
        return HTMLFontSizeOfPoints(Pt);
    };
    // Compares HTML sizes rather than points, so 11.5 and 12 points agree as size 3, while sizes
    // that differ give 0.
    const int First = Size(Formats.first());
    for (const QTextCharFormat& F : Formats)
        if (Size(F) != First) return 0;
    return quint8(First);
}

void TWebBrowser::SetFontHTMLSize(quint8 Size) {
    // Guards the table lookup below: size 1 reads index 0 and size 7 reads index 6, so 3 sets 12
    // points.
    if (!CanSetFontHTMLSize() || Size < 1 || Size > 7) return;
    QTextCharFormat F;
    F.setFontPointSize(HTMLFontSizePoints[Size - 1]);
    mergeCurrentCharFormat(F);
}

// --- colours ----------------------------------------------------------------------------

namespace {

// Yields the colour the formats share, or clNone when they differ or have no brush. Seen is needed
// because clNone is itself a possible first value.
TColor BrushColor(const QList<QTextCharFormat>& Formats, int Property) {
    TColor First = clNone;
    bool Seen = false;
    for (const QTextCharFormat& F : Formats) {
        const QBrush B = F.brushProperty(Property);
        const TColor C = F.hasProperty(Property) && B.style() != Qt::NoBrush ? FromQColor(B.color()) : clNone;
        if (Seen && C != First) return clNone;
        First = C;
        Seen = true;
    }
    return First;
}

} // namespace

TColor TWebBrowser::GetForeColor() const {
    if (!Readable()) return clNone;
    return BrushColor(SelectedFormats(textCursor()), QTextFormat::ForegroundBrush);
}

TColor TWebBrowser::GetBackColor() const {
    if (!Readable()) return clNone;
    return BrushColor(SelectedFormats(textCursor()), QTextFormat::BackgroundBrush);
}

namespace {

// Writes one brush property, or takes it away so that the text falls back to its inherited colour.
// Checks nothing itself; both callers test Editable first.
void WriteBrush(TWebBrowser* B, int Property, TColor Color, bool Remove) {
    if (Remove) {
        auto Clear = [Property](QTextCharFormat& F) { F.clearProperty(Property); };
        const QTextCursor C = B->textCursor();
        if (C.hasSelection()) {
            EditSelectedFormats(C, Clear);
        } else {
            QTextCharFormat F = B->currentCharFormat();
            Clear(F);
            // Set, not merged, since a merge would leave the old brush in place.
            B->setCurrentCharFormat(F);
        }
        return;
    }
    QTextCharFormat F;
    F.setProperty(Property, QBrush(ToQColor(Color)));
    B->mergeCurrentCharFormat(F);
}

} // namespace

void TWebBrowser::SetForeColor(TColor Color) {
    if (!Editable()) return;
    // The system's window text colour is treated like no colour, so ordinary text stores no fixed
    // colour. The background setter has no such case.
    WriteBrush(this, QTextFormat::ForegroundBrush, Color,
               Color == clNone || Color == clDefault || Color == clWindowText);
}

void TWebBrowser::SetBackColor(TColor Color) {
    if (!Editable()) return;
    WriteBrush(this, QTextFormat::BackgroundBrush, Color, Color == clNone || Color == clDefault);
}

TColor TWebBrowser::BgColor() const {
    if (!FHasDocument) return clNone;
    // Background text that does not parse as a colour gives an invalid QColor and is reported as
    // clNone.
    const QColor C = HTMLColorToColor(GetBgColor());
    return C.isValid() ? FromQColor(C) : clNone;
}

void TWebBrowser::SetBgColor(TColor Color) {
    QTextDocument* D = nullptr;
    if (!GetDOM(D)) return;
    // The page background lives on the root frame, and the rest of that frame's format is kept by
    // editing a copy and writing it back.
    QTextFrameFormat F = D->rootFrame()->frameFormat();
    if (Color == clNone || Color == clDefault) F.clearBackground();
    else F.setBackground(HTMLColorToColor(ColorToHTMLColor(ToQColor(Color))));
    D->rootFrame()->setFrameFormat(F);
}

// --- clipboard, selection, undo ---------------------------------------------------------

bool TWebBrowser::CanInsertImage() const { return Editable(); }
// QTextEdit's canPaste consults canInsertFromMimeData, so the override below makes picture files
// on the clipboard pasteable as well.
bool TWebBrowser::CanPaste() const { return Editable() && canPaste(); }

bool TWebBrowser::PasteFromClipboard() {
    if (!CanPaste()) return false;
    paste();
    return true;
}

bool TWebBrowser::CanCopy() const { return Readable() && textCursor().hasSelection(); }
bool TWebBrowser::CanCut() const { return Editable() && textCursor().hasSelection(); }

bool TWebBrowser::PutSelectionOnClipboard(const QString& Text) {
    QClipboard* Clip = QGuiApplication::clipboard();
    if (!Clip) return false;
    // Goes through the override below, so variable links are exported in their own form. The
    // pointer owns the data until the clipboard takes it over.
    std::unique_ptr<QMimeData> Data(createMimeDataFromSelection());
    if (!Data) return false;
    QString Plain = Text;
    // Halves doubled line breaks in a single pass: two newlines become one, and three become two.
    // The Windows pairs go first, as the second replacement does not match them.
    Plain.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    Plain.replace(QLatin1String("\n\n"), QLatin1String("\n"));
    Data->setText(Plain);
    Clip->setMimeData(Data.release());
    return true;
}

bool TWebBrowser::CopyToClipboard() {
    if (!CanCopy()) return false;
    try {
        // For a selected picture or table GetSelText is empty, so the plain text part is empty and
        // the content travels in the other formats.
        return PutSelectionOnClipboard(GetSelText());
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

bool TWebBrowser::CutToClipboard() {
    if (!CanCut()) return false;
    try {
        // The text is removed only once the clipboard has taken it, so a failed copy loses
        // nothing.
        if (!PutSelectionOnClipboard(GetSelText())) return false;
        textCursor().removeSelectedText();
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

bool TWebBrowser::CanSelectAll() const { return Readable(); }

bool TWebBrowser::SelectAll() {
    if (!CanSelectAll()) return false;
    selectAll();
    return true;
}

bool TWebBrowser::CanUndo() const { return Editable() && document()->isUndoAvailable(); }
bool TWebBrowser::CanRedo() const { return Editable() && document()->isRedoAvailable(); }

bool TWebBrowser::Undo() {
    if (!CanUndo()) return false;
    undo();
    return true;
}

bool TWebBrowser::Redo() {
    if (!CanRedo()) return false;
    redo();
    return true;
}

// Requires something to undo and a modified document, so an untouched document keeps its stacks.
bool TWebBrowser::CanClearUndo() const { return Editable() && CanUndo() && GetModified(); }

bool TWebBrowser::ClearUndo() {
    if (!CanClearUndo()) return false;
    try {
        const int Start = GetSelStart(), Length = GetSelLength();
        document()->clearUndoRedoStacks();
        // The start is restored before the length, because SetSelLength measures from the current
        // selection start.
        SetSelStart(Start);
        if (Length != 0) SetSelLength(Length);
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

// Returns -1 when there is no text position to report: the control is not readable, or a picture
// or table is selected as a whole.
int TWebBrowser::GetSelStart() const {
    if (!Readable() || IsControlSelection()) return -1;
    return textCursor().selectionStart();
}

void TWebBrowser::SetSelStart(int Value) {
    if (!Readable()) return;
    QTextCursor C = textCursor();
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less. For the text abc the count is 4 and the value is held within 0 to 3.
    C.setPosition(qBound(0, Value, document()->characterCount() - 1));
    setTextCursor(C);
}

// Tells the cases apart by value: -1 when not readable, 0 for a bare caret or a control selection,
// otherwise the number of positions.
int TWebBrowser::GetSelLength() const {
    if (!Readable()) return -1;
    const QTextCursor C = textCursor();
    if (!C.hasSelection() || IsControlSelection()) return 0;
    return C.selectionEnd() - C.selectionStart();
}

void TWebBrowser::SetSelLength(int Value) {
    if (!Readable() || IsControlSelection()) return;
    QTextCursor C = textCursor();
    const int Start = C.selectionStart();
    C.setPosition(Start);
    // The anchor stays at the start and the end is cut at the document's end: with abc, start 2
    // and length 10 the selection ends at 3. A zero or negative length leaves a bare caret at the
    // start.
    if (Value > 0) C.setPosition(qMin(Start + Value, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(C);
}

QString TWebBrowser::GetSelText() const {
    if (!Readable() || IsControlSelection()) return QString();
    return PlainOfSelection(textCursor());
}

void TWebBrowser::SetSelText(const QString& Value) {
    // Writing back the text already selected returns early, so it adds no undo step and keeps the
    // formatting.
    if (!Editable() || IsControlSelection() || GetSelText() == Value) return;
    QTextCursor C = textCursor();
    C.insertText(Value);
    setTextCursor(C);
}

QString TWebBrowser::GetSelHTML() const {
    if (!Readable()) return QString();
    const QTextCursor C = textCursor();
    if (!C.hasSelection()) return QString();
    const QTextDocumentFragment Fragment = C.selection();
    // The plain text shortcut applies within one paragraph only, since a selection across
    // paragraphs carries structure that needs markup.
    if (!IsControlSelection() && C.document()->findBlock(C.selectionStart()) == C.document()->findBlock(C.selectionEnd())) {
        // Plain text when the selected characters carry no format of their own.
        const QTextCharFormat Block = C.document()->findBlock(C.selectionStart()).charFormat();
        bool Plain = true;
        for (const QTextCharFormat& F : SelectedFormats(C))
            if (F != Block && !F.properties().isEmpty()) Plain = false;
        if (Plain) return PlainOfSelection(C);
    }
    QString HTML = MailBodyInnerHTML(Fragment.toHtml());
    // Qt marks the copied range with these comments when it exports a fragment; they are not part
    // of the content.
    HTML.remove(QLatin1String("<!--StartFragment-->"));
    HTML.remove(QLatin1String("<!--EndFragment-->"));
    return HTML.trimmed();
}

// Replaces the cursor's selection with the markup and leaves the cursor behind it. Callers open
// the edit block, as the steps here would otherwise be separate undo steps, and pass the cursor to
// setTextCursor afterwards.
void TWebBrowser::InsertHTMLAt(QTextCursor& Cursor, const QString& HTML) {
    // Variable links of the markup are inserted as one object each.
    std::vector<TVariableLink> Links;
    const QString Encoded = EncodeVariableLinks(HTML, Links);
    const int From = Cursor.selectionStart();
    // The document's size as it would be with the selection already removed, so that the growth
    // measured later is the inserted content alone.
    const int CountBefore = Cursor.document()->characterCount() - (Cursor.selectionEnd() - From);
    Cursor.insertHtml(Encoded);
    if (const QList<int> Percents = RelativeImageWidths(HTML); !Percents.isEmpty()) {
        // With 20 characters and 5 to 8 selected, CountBefore is 17. Inserting 10 characters makes
        // the count 27, so the new content runs from 5 to 5 + 27 - 17 = 15.
        const int To = From + Cursor.document()->characterCount() - CountBefore;
        const int At = Cursor.position();
        ApplyRelativeImageWidths(Cursor.document(), From, To, Percents, viewport()->width());
        // Puts the cursor back behind the insertion, whatever the width pass did to its position.
        Cursor.setPosition(At);
    }
    if (Links.empty()) return;
    const int End = Cursor.position();
    const int Before = Cursor.document()->characterCount();
    DecodeVariableLinks(Cursor.document(), Links);
    // Decoding swaps the encoded links for single objects and changes the document's length, so
    // the cursor moves by the same amount. If the count drops from 100 to 94, an end of 40 becomes
    // 34.
    Cursor.setPosition(End - (Before - Cursor.document()->characterCount()));
}

QMimeData* TWebBrowser::createMimeDataFromSelection() const {
    const QTextCursor C = textCursor();
    if (C.hasSelection()) {
        QTextDocument Part;
        // Copies the selection into a scratch document so that only variable links within the
        // selection are looked for and exported.
        QTextCursor(&Part).insertFragment(C.selection());
        if (!VariableLinkPositions(&Part).empty()) {
            // The engine's own data would write its formats over these.
            auto* Data = new QMimeData;
            Data->setHtml(VariableLinksHTML(&Part));
            Data->setText(VariableLinksPlainText(&Part));
            return Data;
        }
    }
    // Without variable links the base class supplies its usual formats.
    return TMailBrowser::createMimeDataFromSelection();
}

bool TWebBrowser::canInsertFromMimeData(const QMimeData* Source) const {
    return !PictureFiles(Source).isEmpty() || TMailBrowser::canInsertFromMimeData(Source);
}

void TWebBrowser::insertFromMimeData(const QMimeData* Source) {
    // Picture files pasted or dropped: shown from their files, which the
    // owner notes as the user's own (only those are sent along).
    if (const QList<QUrl> Files = PictureFiles(Source); !Files.isEmpty() && !isReadOnly()) {
        QString Images;
        // Escaping keeps an ampersand or quote in a file name from breaking the attribute.
        for (const QUrl& U : Files) Images += QStringLiteral("<img src=\"%1\">").arg(U.toString().toHtmlEscaped());
        QTextCursor C = textCursor();
        C.beginEditBlock();
        InsertHTMLAt(C, Images);
        C.endEditBlock();
        setTextCursor(C);
        // Noted only after the insertion, so the owner hears of pictures that are already in the
        // text.
        for (const QUrl& U : Files) NotePictureFile(U.toString());
        return;
    }
    // Markup with variable links must pass through InsertHTMLAt to become link objects; other HTML
    // is left to the base class.
    if (Source && Source->hasHtml() && !isReadOnly() &&
        Source->html().contains(QLatin1String("vexa-variable"), Qt::CaseInsensitive)) {
        QTextCursor C = textCursor();
        C.beginEditBlock();
        InsertHTMLAt(C, Source->html());
        C.endEditBlock();
        setTextCursor(C);
        return;
    }
    TMailBrowser::insertFromMimeData(Source);
}

bool TWebBrowser::CanInsertHTML() const { return !GetBrowseMode() && !Busy(); }

bool TWebBrowser::InsertHTML(const QString& HTML) {
    if (GetBrowseMode()) return false;
    QTextDocument* D = nullptr;
    if (!GetDOM(D)) return false;
    try {
        QTextCursor C = textCursor();
        // One undo step takes the whole insertion back; the head (with a base
        // font) is kept apart from the body and stays as it is.
        C.beginEditBlock();
        // A paragraph holding nothing but a zero-width space looks empty. It is selected and
        // removed first, so that the invisible character does not stay beside the inserted
        // content.
        if (!C.hasSelection() && C.block().text() == QString(QChar(0x200B))) {
            C.movePosition(QTextCursor::StartOfBlock);
            C.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            C.removeSelectedText();
        }
        InsertHTMLAt(C, HTML);
        C.endEditBlock();
        setTextCursor(C);
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

// --- alignment --------------------------------------------------------------------------

bool TWebBrowser::CanJustifyText() const {
    if (!Editable()) return false;
    // No alignment in a horizontal rule.
    return !textCursor().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

bool TWebBrowser::CanJustifyNone() const { return CanJustifyText(); }
bool TWebBrowser::CanJustifyLeft() const { return CanJustifyText(); }
bool TWebBrowser::CanJustifyCenter() const { return CanJustifyText(); }
bool TWebBrowser::CanJustifyRight() const { return CanJustifyText(); }

// Full justification is additionally ruled out when a whole table is selected.
bool TWebBrowser::CanJustifyFull() const {
    return CanJustifyText() && !SelectedTable(textCursor());
}

TJustify TWebBrowser::GetJustify() const {
    if (!Readable()) return JustifyNone;
    const QTextBlockFormat F = textCursor().blockFormat();
    // QTextBlockFormat reports left alignment when none was set, so the property itself is tested
    // to tell JustifyNone from JustifyLeft.
    if (!F.hasProperty(QTextFormat::BlockAlignment)) return JustifyNone;
    const Qt::Alignment A = F.alignment() & Qt::AlignHorizontal_Mask;
    if (A & Qt::AlignJustify) return JustifyFull;
    if (A & Qt::AlignHCenter) return JustifyCenter;
    if (A & (Qt::AlignRight | Qt::AlignTrailing)) return JustifyRight;
    if (A & (Qt::AlignLeft | Qt::AlignLeading)) return JustifyLeft;
    return JustifyNone;
}

void TWebBrowser::SetJustify(TJustify Value) {
    if (!CanJustifyText()) return;
    QTextCursor C = textCursor();
    C.beginEditBlock();
    for (const QTextBlock& B : SelectedBlocks(C)) {
        QTextCursor BC(B);
        QTextBlockFormat F = BC.blockFormat();
        switch (Value) {
        // Removes the property instead of writing left, so GetJustify reads the paragraph as
        // JustifyNone again.
        case JustifyNone: F.clearProperty(QTextFormat::BlockAlignment); break;
        case JustifyLeft: F.setAlignment(Qt::AlignLeft); break;
        case JustifyCenter: F.setAlignment(Qt::AlignHCenter); break;
        case JustifyRight: F.setAlignment(Qt::AlignRight); break;
        case JustifyFull: F.setAlignment(Qt::AlignJustify); break;
        }
        BC.setBlockFormat(F);
    }
    C.endEditBlock();
}

// --- dialogs ----------------------------------------------------------------------------

bool TWebBrowser::CanDisplayFindDialog() const { return Readable(); }

bool TWebBrowser::FindText(const QString& Text, bool MatchCase, bool WholeWord, bool Down) {
    if (!Readable() || Text.isEmpty()) return false;
    QTextDocument::FindFlags Flags;
    if (MatchCase) Flags |= QTextDocument::FindCaseSensitively;
    if (WholeWord) Flags |= QTextDocument::FindWholeWords;
    if (!Down) Flags |= QTextDocument::FindBackward;
    // Searches from the current selection: forwards from its end, backwards from its start. As a
    // match becomes the selection, repeating the call moves on to the next one. The search does
    // not wrap round at the document's end.
    const QTextCursor Found = document()->find(Text, textCursor(), Flags);
    if (Found.isNull()) return false;
    setTextCursor(Found);
    return true;
}

bool TWebBrowser::FindDialog() {
    if (!CanDisplayFindDialog()) return false;
    // Created on first use and then shown again, so the search text and options last between
    // calls. The handler reads the controls at the moment of each search.
    if (!FFindDialog) {
        FFindDialog = new TFindDialog(this);
        FFindDialog->FFindMethod = fmFind;
        FFindDialog->FOnFind = [this](QObject*) {
            FindText(FFindDialog->FindCB->currentText(), FFindDialog->MatchCaseCB->isChecked(),
                     FFindDialog->MatchWordCB->isChecked(), FFindDialog->FDown);
        };
    }
    FFindDialog->show();
    FFindDialog->raise();
    return true;
}

bool TWebBrowser::CanDisplayHyperlinkDialog() const { return Editable(); }

bool TWebBrowser::HyperlinkDialog() {
    if (!CanDisplayHyperlinkDialog()) return false;
    QTextCursor C = textCursor();
    QString Text = GetSelText();
    QString Target = C.charFormat().anchorHref();
    // Cancelling or leaving the target empty leaves the document as it was.
    if (!ExecuteHyperlinkDialog(this, Text, Target, true) || Target.isEmpty()) return false;
    QTextCharFormat Link;
    Link.setAnchor(true);
    Link.setAnchorHref(Target);
    Link.setFontUnderline(true);
    Link.setForeground(palette().color(QPalette::Link));
    if (C.hasSelection()) {
        // Selected text stays in place and gains only the link properties, so bold or font
        // settings survive; the dialog's text is used just for the bare caret case.
        C.mergeCharFormat(Link);
    } else {
        QTextCharFormat F = C.charFormat();
        F.merge(Link);
        // With no selection there is nothing to mark, so the link text is inserted, and the target
        // itself serves when the text is empty.
        C.insertText(Text.isEmpty() ? Target : Text, F);
    }
    setTextCursor(C);
    return true;
}

bool TWebBrowser::CanDisplayPictureDialog() const { return Editable(); }

bool TWebBrowser::PictureDialog() {
    if (!CanDisplayPictureDialog()) return false;
    TPictureDialog Dialog(this);
    const QTextCharFormat Current = textCursor().charFormat();
    // A control selection may also be a table, so the image test decides whether there is a
    // picture to preload.
    if (IsControlSelection() && Current.isImageFormat()) {
        const QTextImageFormat I = Current.toImageFormat();
        const QUrl Url(I.name());
        Dialog.FileEd->setText(Url.isLocalFile() ? Url.toLocalFile() : I.name());
        Dialog.AltEd->setText(I.property(QTextFormat::ImageAltText).toString());
        Dialog.WidthEd->setValue(int(I.width()));
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.FileEd->text().trimmed().isEmpty()) return false;
    const QString File = Dialog.FileEd->text().trimmed();
    // A one-letter scheme is taken for a drive letter: C:/a.png parses with scheme c and is
    // treated as a local file, while an https address keeps its own scheme.
    const QUrl Url = QUrl(File).scheme().size() > 1 ? QUrl(File) : QUrl::fromLocalFile(File);
    QString Img = QStringLiteral("<img src=\"%1\"").arg(Url.toString().toHtmlEscaped());
    if (!Dialog.AltEd->text().isEmpty()) Img += QStringLiteral(" alt=\"%1\"").arg(Dialog.AltEd->text().toHtmlEscaped());
    // Zero is the blank entry, and then no width attribute is written.
    if (Dialog.WidthEd->value() > 0) Img += QStringLiteral(" width=\"%1\"").arg(Dialog.WidthEd->value());
    // With a picture selected, the insertion replaces it, which is how an existing picture is
    // edited.
    if (!InsertHTML(Img + QStringLiteral(">"))) return false;
    if (Url.isLocalFile()) NotePictureFile(Url.toString());
    return true;
}

void TWebBrowser::NotePictureFile(const QString& URL) {
    const QString Path = URLToFilePath(URL);
    // Reports only absolute paths, so a relative name that would depend on the working directory
    // does not reach the owner.
    if (!OnPictureFile || Path.isEmpty() || !QFileInfo(Path).isAbsolute()) return;
    // The picture is already in the text at this point, so an exception from the owner's handler
    // is logged and does not fail the insertion.
    try {
        OnPictureFile(Path);
    } catch (...) {
        LogCurrentException();
    }
}

QList<QUrl> TWebBrowser::PictureFiles(const QMimeData* Source) {
    QList<QUrl> Files;
    // Data that also carries HTML is not treated as files, so the markup takes precedence when a
    // source offers both.
    if (!Source || Source->hasHtml() || !Source->hasUrls()) return Files;
    // Files for which Qt's image readers recognise no format are skipped. In a mixed drop only the
    // pictures are returned, and the list is empty if there are none.
    for (const QUrl& U : Source->urls())
        if (U.isLocalFile() && !QImageReader::imageFormat(U.toLocalFile()).isEmpty()) Files << U;
    return Files;
}
