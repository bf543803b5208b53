/*
 * Edits a list of entries in one line of rich text: the tags of an item, or mail addresses when
 * EmailMode() is true. FTags holds the entries and the document shows them: UpdateTags rebuilds
 * the document from the list, and BringListInLine reads the chips back after an edit that changed
 * them. The editor widget hands keys, mouse, drops and focus changes to the frame, and typed,
 * pasted or dropped text stays plain until TagEdChange, TagEdCaretMove or TagEdExit converts it.
 * Edits the frame makes itself run with FHandlersAttached off or FInChange set, so that they start
 * no further conversion. Load must come before any size is computed.
 */
#include "mail/window/TagsFr.h"
#include "mail/window/TagsFr_p.h"

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/Tags.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailNotify.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/items/Tags.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/tags/SelTagsDlg.h"
#include "modules/tags/TagExplorerFrm.h"
#include "modules/tags/TagPropDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/Forms.h"
#include "core/utils/ItemID.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QToolButton>

namespace {

// A chip is one object character whose format carries its entry text.
constexpr int TagsChipObjectType = QTextFormat::UserObject + 126;
// ChipTextAt reads it back, so a chip character inserted without this property would give an empty
// entry.
constexpr int TagsChipTextProperty = QTextFormat::UserProperty + 126;
// Text put into the line must not contain this character, or TagsItemsOf would count it as a chip;
// PasteText and the drop path take it out.
constexpr QChar TagsChipChar = QChar::ObjectReplacementCharacter;

// Start and Length count characters of the first block, and a chip has length 1. Items are
// computed anew from the document at each request, so an item number holds only until the document
// changes.
struct TTagsItem {
    int Start = 0;
    int Length = 0;
    bool Chip = false;
};

// The paragraph as the frame sees it: each chip an item, each run of typed
// text between them one more.
std::vector<TTagsItem> TagsItemsOf(const QTextDocument* Doc) {
    std::vector<TTagsItem> items;
    // Items come from the first block alone; a second paragraph would lie outside of them.
    const QTextBlock block = Doc->firstBlock();
    const QString text = block.text();
    // run is the start of the open run of text, -1 between runs. With X for a chip, "abXXc" gives
    // text {0,2}, chip {2,1}, chip {3,1} and text {4,1}: neighbouring chips have no empty item
    // between them. An empty paragraph gives no items.
    int run = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == TagsChipChar) {
            if (run >= 0) items.push_back({run, i - run, false});
            run = -1;
            items.push_back({i, 1, true});
        } else if (run < 0) {
            run = i;
        }
    }
    if (run >= 0) items.push_back({run, int(text.size()) - run, false});
    return items;
}

// Commas between double quotes are kept apart while a recipient list is split.
QString TagsProtectQuotedCommas(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    bool inside = false;
    for (const QChar c : Text) {
        if (c == u'"') inside = !inside;
        if (c == u',' && inside)
            out += QLatin1String("%%comma%%");
        else
            out += c;
    }
    return out;
}

// The separators of dropped text that do not end a recipient are written as
// placeholder words, so that only a separator after an address splits.
QString TagsProtectDroppedText(QString Text) {
    static const QRegularExpression blanksBeforeBracket(QStringLiteral(" {2,}<"));
    Text.replace(blanksBeforeBracket, QStringLiteral(" <"));
    Text.replace(QLatin1String(" <"), QLatin1String("_sp_<"));
    QString out;
    out.reserve(Text.size() + 16);
    bool inQuotes = false;
    bool atSeen = false;
    for (const QChar c : Text) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            // Quotes need a word of their own, since TagEdChange strips the character from the
            // text before it splits.
            out += QLatin1String("_qt_");
        } else if (c == u' ' || c == u',' || c == u';') {
            if (inQuotes || !atSeen) {
                out += c == u' '   ? QLatin1String("_sp_")
                       : c == u',' ? QLatin1String("_cm_")
                                   : QLatin1String("_sc_");
            } else {
                out += c;
                atSeen = false;
            }
        } else {
            if (c == u'@' && !inQuotes) atSeen = true;
            out += c;
        }
    }
    return out;
}

// Undoes the placeholders for one piece after the split. The caller trims the result, because a
// blank that followed a separator comes back as a leading blank.
QString TagsRestoreDroppedPiece(QString Piece) {
    Piece.replace(QLatin1String("_qt_"), QLatin1String("\""));
    Piece.replace(QLatin1String("_cm_"), QLatin1String(","));
    Piece.replace(QLatin1String("_sc_"), QLatin1String(";"));
    Piece.replace(QLatin1String("_sp_"), QLatin1String(" "));
    return Piece;
}

// A pasted recipient list read as a comma text: a piece that begins with a
// double quote runs to its closing quote (doubled quotes standing for one),
// anything else to the next comma as it stands.
QStringList TagsSplitPastedCommaText(const QString& Text) {
    // `"a, b",c d,,e` gives the entries `a, b`, `c d` and `e`: the quotes are gone, the comma
    // between them is kept, and the empty piece is dropped in the last loop.
    QStringList pieces;
    int i = 0;
    const int n = int(Text.size());
    // i may equal n, so an empty text or one ending in a comma yields a last empty piece, which is
    // dropped below. Both branches leave i behind the next comma or at n + 1, so the loop ends.
    while (i <= n) {
        QString piece;
        if (i < n && Text.at(i) == u'"') {
            ++i;
            // Without a closing quote the piece runs to the end of the text.
            while (i < n) {
                if (Text.at(i) == u'"') {
                    if (i + 1 < n && Text.at(i + 1) == u'"') {
                        // A doubled quote stands for one: `"say ""hi"""` is read as `say "hi"`,
                        // where the last of the three final quotes closes the piece.
                        piece += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += Text.at(i++);
            }
            pieces << piece;
            // What follows the closing quote up to the next comma.
            const int comma = int(Text.indexOf(u',', i));
            const int end = comma < 0 ? n : comma;
            if (end > i) pieces << Text.mid(i, end - i);
            i = end + 1;
        } else {
            const int comma = int(Text.indexOf(u',', i));
            const int end = comma < 0 ? n : comma;
            pieces << Text.mid(i, end - i);
            i = end + 1;
        }
    }
    QStringList result;
    for (const QString& piece : std::as_const(pieces)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) result << trimmed;
    }
    return result;
}

// Turns a run of blanks into a single separator, so "a   b" becomes "a b". A run at the start or
// the end also leaves one blank; the trailing one matters to TagEdChange, which takes it as the
// end of a word.
QString TagsCollapseBlanks(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == u' ' && out.endsWith(u' ')) continue;
        out += c;
    }
    return out;
}

} // namespace

// The frame's rich-text line: Enter never breaks it, pastes and drops
// arrive as plain text the frame converts.
class TTagsEdit : public QTextEdit {
public:
    // The handlers use FFrame without a null check; the frame passes itself when it creates the
    // editor.
    explicit TTagsEdit(TTagsFrame* Frame, QWidget* Parent) : QTextEdit(Parent), FFrame(Frame) {}
    // The viewport margins are protected in QTextEdit's base class, and the frame has to change
    // the left one whenever the line gets its first chip or loses its last.
    void SetMargins(int Left, int Top, int Right, int Bottom) {
        setViewportMargins(Left, Top, Right, Bottom);
    }
    int LeftMargin() const { return viewportMargins().left(); }

    TTagsFrame* FFrame;
    // True only while QTextEdit::dropEvent runs, which is how insertFromMimeData tells a drop from
    // a paste.
    bool FInDrop = false;

protected:
    // Enter, paste, copy and cut go to the frame. A paste has to pass PasteText so that it is
    // marked before the text changes, and copy and cut write chips as a quoted list, not in the
    // form createMimeDataFromSelection uses for drags.
    void keyPressEvent(QKeyEvent* Event) override {
        const int key = Event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Event->accept();
            FFrame->TagEdKeyDown(key);
            return;
        }
        if (Event->matches(QKeySequence::Paste)) {
            // Accepted on a read-only line too, so the key goes no further even though nothing is
            // pasted.
            Event->accept();
            if (!isReadOnly()) FFrame->TagEdPaste();
            return;
        }
        if (Event->matches(QKeySequence::Copy)) {
            Event->accept();
            FFrame->TagEdCopy();
            return;
        }
        if (Event->matches(QKeySequence::Cut)) {
            Event->accept();
            if (!isReadOnly()) FFrame->TagEdCut();
            return;
        }
        QTextEdit::keyPressEvent(Event);
    }
    void focusInEvent(QFocusEvent* Event) override {
        QTextEdit::focusInEvent(Event);
        FFrame->TagEdFocusIn();
    }
    // The editor names itself as the sender, which lets TagEdExit also drop the selection of an
    // address line once the focus is really gone.
    void focusOutEvent(QFocusEvent* Event) override {
        QTextEdit::focusOutEvent(Event);
        // The completion list's own clicks keep the pending word.
        if (Event->reason() != Qt::PopupFocusReason) FFrame->TagEdExit(this);
    }
    void dropEvent(QDropEvent* Event) override {
        // Only local files are collected. Other addresses leave the list empty, and the drop is
        // then handled as text.
        QStringList files;
        for (const QUrl& url : Event->mimeData()->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
        if (!files.isEmpty()) {
            // Files never go into the line: the window's attachments take them.
            FFrame->TagEdDropFiles(files);
            Event->acceptProposedAction();
            return;
        }
        if (FFrame->EmailMode()) {
            // Must precede the base call: the text change that call causes runs TagEdChange, which
            // reads the mark to split the text as dropped recipients and to leave it where it
            // fell. The mark is cleared there.
            FFrame->SetDropped();
            setFocus(Qt::OtherFocusReason);
        }
        FInDrop = true;
        QTextEdit::dropEvent(Event);
        FInDrop = false;
        if (FFrame->EmailMode()) {
            // The source of the drag learns that it was a move; StartDrag of an address line then
            // takes the dragged chips out of its own line.
            Event->setDropAction(Qt::MoveAction);
            Event->accept();
        }
        // After the drop: the completion goes, the line is converted.
        if (FFrame->PopListForm()) FFrame->PopListForm()->hide();
        FFrame->TagEdExit(this);
    }
    void dragEnterEvent(QDragEnterEvent* Event) override {
        // While this mark is set, TagEdExit leaves the selection alone. The next focus or the next
        // rebuild of the line ends it.
        FFrame->SetDragged();
        if (FFrame->RefusesAttachmentDrag()) {
            Event->ignore();
            return;
        }
        // canInsertFromMimeData asks for text alone, so the base class would turn away data that
        // has nothing but addresses of files.
        if (Event->mimeData()->hasUrls()) {
            Event->acceptProposedAction();
            return;
        }
        QTextEdit::dragEnterEvent(Event);
        if (FFrame->EmailMode() && Event->isAccepted()) Event->setDropAction(Qt::MoveAction);
    }
    // Repeats the decisions of dragEnterEvent, since each move event is answered on its own and
    // the base class would otherwise decide here.
    void dragMoveEvent(QDragMoveEvent* Event) override {
        if (FFrame->RefusesAttachmentDrag()) {
            Event->ignore();
            return;
        }
        if (Event->mimeData()->hasUrls()) {
            Event->acceptProposedAction();
            return;
        }
        QTextEdit::dragMoveEvent(Event);
        if (FFrame->EmailMode() && Event->isAccepted()) Event->setDropAction(Qt::MoveAction);
    }
    // Chips written out as their entries, each followed by ",".
    QMimeData* createMimeDataFromSelection() const override {
        // The base class would write bare object characters for the chips, which carry no entry
        // outside this document. The caller owns the returned object.
        auto* data = new QMimeData;
        data->setText(FFrame->SelectionWrittenText());
        return data;
    }
    void mousePressEvent(QMouseEvent* Event) override {
        const QPoint at = Event->position().toPoint();
        // Kept until the release, so that the moves and the release in between can be matched with
        // the chip they began on.
        FPressChip = FFrame->ChipAt(at);
        FDragStarted = false;
        if (FPressChip >= 0) {
            // A press on a chip never moves the caret by itself.
            FFrame->ChipMouseDown(FPressChip, Event->button(), Event->modifiers(), at);
            Event->accept();
            return;
        }
        QTextEdit::mousePressEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        // Once a drag has begun, further moves of the same press are used up here without asking
        // for a second one.
        if (FPressChip >= 0 && (Event->buttons() & Qt::LeftButton)) {
            if (!FDragStarted && FFrame->ChipMouseMove(FPressChip, Event->buttons(), Event->position().toPoint()))
                FDragStarted = true;
            Event->accept();
            return;
        }
        QTextEdit::mouseMoveEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        const QPoint at = Event->position().toPoint();
        const int chip = FFrame->ChipAt(at);
        // Copied and cleared before the frame is called, so that events handled inside those calls
        // find no press pending.
        const int pressed = FPressChip;
        FPressChip = -1;
        if (chip >= 0 || pressed >= 0) {
            if (chip >= 0 && chip == pressed && Event->button() == Qt::LeftButton && !FDragStarted)
                FFrame->ChipClick(chip);
            if (chip >= 0 && !FDragStarted) FFrame->ChipMouseUp(chip, Event->button(), Event->modifiers(), at);
            Event->accept();
            return;
        }
        QTextEdit::mouseReleaseEvent(Event);
    }
    // A double click on a chip is used up in a tag line as well, where ChipDoubleClick does
    // nothing; the base class would select the chip's character as if it were a word.
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        const int chip = FFrame->ChipAt(Event->position().toPoint());
        if (chip >= 0) {
            FFrame->ChipDoubleClick(chip);
            Event->accept();
            return;
        }
        QTextEdit::mouseDoubleClickEvent(Event);
    }
    // PopupMenu gets the item number of the chip under the pointer, or -1 for the rest of the
    // line, and returns the menu that fits the mode.
    void contextMenuEvent(QContextMenuEvent* Event) override {
        FFrame->PopupMenu(FFrame->ChipAt(Event->pos()))->exec(Event->globalPos());
        Event->accept();
    }

public:
    // Item number of the chip under the last press; -1 when the press was elsewhere or has ended.
    int FPressChip = -1;
    // Set once ChipMouseMove has carried out a drag; the release of that press then counts neither
    // as a click nor as a mouse-up on the chip.
    bool FDragStarted = false;

protected:
    // Rich text is welcome as long as it also has a plain form, which is the part that gets
    // inserted.
    bool canInsertFromMimeData(const QMimeData* Source) const override { return Source->hasText(); }
    void insertFromMimeData(const QMimeData* Source) override {
        if (!Source->hasText()) return;
        if (FInDrop) {
            // Chips dragged within the line arrive as object characters
            // without their entries; only text is taken.
            QTextCursor cursor = textCursor();
            // The format is given explicitly because text inserted next to a chip would otherwise
            // take over the chip's format, object type and entry included.
            cursor.insertText(QString(Source->text()).remove(TagsChipChar), FFrame->FPlainFormat);
            return;
        }
        FFrame->PasteText(Source->text());
    }
};

// The fill and the text colour are chosen in this order: highlight, address chip, tag without a
// colour, tag in its own colour. Caption is the entry itself, since both the tag's colour and the
// check of an address depend on it.
TTagsChipColors TagsChipColors(bool Email, bool Dark, bool Highlighted, const QString& Caption) {
    TTagsChipColors c;
    const int tagColor = Email ? NoTagColor : GetTagColor(Caption);
    if (Highlighted) {
        c.Fill = Dark ? ColorToRGB(clHighlight) : RGBColor(0x36, 0x9C, 0xE2);
        c.Text = ColorToRGB(clHighlightText);
    } else if (Email) {
        c.Fill = Dark ? RGBColor(0x33, 0x33, 0x33) : RGBColor(0xEB, 0xEB, 0xEB);
        c.Text = ColorToRGB(clWindowText);
    } else if (tagColor == NoTagColor) {
        // Tags without a colour look as in the lists' chip rows.
        c.Fill = Dark ? ColorToRGB(clBtnFace) : RGBColor(242, 242, 242);
        c.Text = Dark ? ColorToRGB(clBtnText) : clBlack;
    } else {
        c.Fill = TColor(tagColor) & 0xFFFFFF;
        // White text on fills darker than 0.5, black on the others, so that a tag stays readable
        // in whatever colour it was given.
        c.Text = ColorBrightness(c.Fill) < 0.5 ? clWhite : clBlack;
    }
    c.Border = Email && Dark ? RGBColor(0xC8, 0xC8, 0xC8) : RGBColor(0xE0, 0xE0, 0xE0);
    if (!Email && !Highlighted) {
        // Without a colour: the window colour decides the direction, white
        // is shaded.
        const TColor base = tagColor == NoTagColor ? clWindow : TColor(tagColor) & 0xFFFFFF;
        const TColor shade = tagColor == NoTagColor ? clWhite : base;
        // A dark base shifts the luminance by 30, any other by -30, so the border stands out from
        // the fill. For a tag with a colour, base and shade are both that colour.
        c.Border = AdjustLuminance(shade, ColorBrightness(base) < 0.5 ? 30 : -30);
    }
    // Comes last so that an entry that is no address shows in red even while its chip is
    // highlighted.
    if (Email && !IsEmail(Caption)) c.Text = Dark ? RGBColor(0xFF, 0x8E, 0x8E) : RGBColor(255, 0, 0);
    return c;
}

// The document layout reaches the drawing interface through qobject_cast, which asks this method
// with the interface's identifier. Without the first branch registerHandler would not take the
// handler and no chip would be drawn.
void* TTagsChipHandler::qt_metacast(const char* ClassName) {
    if (ClassName && qstrcmp(ClassName, qobject_interface_iid<QTextObjectInterface*>()) == 0)
        return static_cast<QTextObjectInterface*>(this);
    return QObject::qt_metacast(ClassName);
}

// The panel's font, not the editor's. ChipRect measures with the same one, so drawing and hit
// testing agree only as long as both use it.
QFont TTagsChipHandler::ChipFont() const {
    return FFrame->TagsFPan()->font();
}

// ChipRect repeats this width for hit testing, so the two formulas must change together. With
// scaling that leaves numbers as they are, a text 40 pixels wide gives 40 + 16 + 2 = 58.
QSizeF TTagsChipHandler::intrinsicSize(QTextDocument*, int, const QTextFormat& Format) {
    const QString text = Format.property(TagsChipTextProperty).toString();
    const QFontMetrics metrics(ChipFont());
    // One pixel of spacing on every side of the chip.
    const int width = ScaleByDPI(metrics.horizontalAdvance(text)) + ScaleByDPI(16);
    return QSizeF(width + 2, FFrame->ButtonHeight() + 2);
}

void TTagsChipHandler::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument*, int PosInDocument,
                                  const QTextFormat& Format) {
    const QString text = Format.property(TagsChipTextProperty).toString();
    // Takes off the pixel of spacing that intrinsicSize added on each side.
    QRect rect = Rect.toRect().adjusted(1, 1, -1, -1);
    const bool email = FFrame->EmailMode();
    const QTextCursor selection = FFrame->TagEd()->textCursor();
    const bool hot = FFrame->HotChipPos() == PosInDocument;
    // Address chips alone show the selection, and only when their whole character lies inside it;
    // a tag line highlights the hot chip and nothing else.
    const bool selected = email && selection.hasSelection() && selection.selectionStart() <= PosInDocument &&
                          selection.selectionEnd() >= PosInDocument + 1;
    // The layout goes on painting the line with this painter, so its font, pen and brush must come
    // back unchanged.
    Painter->save();
    // Covers what was painted behind the chip, so that its rounded corners show the window colour.
    Painter->fillRect(rect, ToQColor(clWindow));
    if (!email) rect.adjust(0, 1, 0, -1);
    QFont font = ChipFont();
    Painter->setFont(font);

    const TTagsChipColors colors = TagsChipColors(email, IsDarkTheme(), hot || selected, text);
    Painter->setBrush(ToQColor(colors.Fill));
    DrawRoundRect(*Painter, rect, 7, colors.Border);

    // Lifts the text by half a pixel. For a chip from 0 to 20 the steps give 1 to 19, then -1 to
    // 17, then -1 to 20, whose middle is 9.5 and not 10.
    QRect textRect = rect.adjusted(1, 1, -1, -1).translated(0, -2).adjusted(0, 0, 0, 3);
    // Grows the rectangle by two scaled pixels above and below around the same middle, which gives
    // tall letters more room without moving them.
    if (email) textRect = textRect.translated(0, -ScaleByDPI(2)).adjusted(0, 0, 0, ScaleByDPI(4));
    Painter->setPen(ToQColor(colors.Text));
    Painter->drawText(textRect, int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine), text);
    Painter->restore();
}

namespace {

// Runs the rest of a rebuild also when a step fails, so that the editor
// stays usable.
template <typename F> struct TTagsFinally {
    F Action;
    // Runs on a return as well as on an exception. Destructors are noexcept by default, so an
    // Action that throws would end the program.
    ~TTagsFinally() { Action(); }
};
// Lets the type be deduced from the braces, since a lambda's type has no name that could be
// written there.
template <typename F> TTagsFinally(F) -> TTagsFinally<F>;

} // namespace

// Creates the child widgets with provisional sizes and leaves the frame hidden. Load sets the
// fonts and shows the frame, and LayoutRow and FrameResize then place the children.
TTagsFrame::TTagsFrame(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("TagsFrame"));
    resize(451, 40);
    // Owners' layouts give it their width; the frame decides its height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clWindow));
    setPalette(pal);
    hide();

    FShape1 = new QWidget(this);
    FShape1->setObjectName(QStringLiteral("Shape1"));
    FShape1->setAutoFillBackground(true);
    QPalette framePal = FShape1->palette();
    framePal.setColor(QPalette::Window, ToQColor(clWindowFrame));
    FShape1->setPalette(framePal);
    FLabel1 = new QLabel(this);
    FLabel1->setObjectName(QStringLiteral("Label1"));
    FLabel1->setText(GetLangStr(225));
    FLabel1->move(16, 12);
    // The panel is filled with the frame colour and the editor inside leaves one pixel free on
    // each side; that gap is the visible border.
    FTagsFPan = new QFrame(this);
    FTagsFPan->setObjectName(QStringLiteral("TagsFPan"));
    FTagsFPan->setAutoFillBackground(true);
    FTagsFPan->setPalette(framePal);
    FTagsFPan->setGeometry(80, 8, 320, 23);
    FTagEd = new TTagsEdit(this, FTagsFPan);
    FTagEd->setObjectName(QStringLiteral("TagEd"));
    FTagEd->setFrameShape(QFrame::NoFrame);
    FTagEd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTagEd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTagEd->setAcceptRichText(false);
    FTagEd->setTabChangesFocus(true);
    // The default margin of a document would come on top of the viewport margins set below.
    FTagEd->document()->setDocumentMargin(0);
    FTagEd->SetMargins(9, 1, 1, 1);
    FTagEd->setGeometry(1, 1, 318, 21);
    auto* handler = new TTagsChipHandler(this, FTagEd->document());
    // The handler is known to this document's layout only, so the editor has to keep the document
    // it was created with.
    FTagEd->document()->documentLayout()->registerHandler(TagsChipObjectType, handler);
    FSelectBtn = new QToolButton(this);
    FSelectBtn->setObjectName(QStringLiteral("SelectBtn"));
    FSelectBtn->setText(QStringLiteral("..."));
    FSelectBtn->setAutoRaise(true);
    FSelectBtn->resize(23, 21);
    FHideBtn = new QToolButton(this);
    FHideBtn->setObjectName(QStringLiteral("HideBtn"));
    FHideBtn->setAutoRaise(true);
    FHideBtn->resize(14, 20);

    FPopListForm = new TPopListForm(Owner ? Owner->window() : nullptr, FTagEd);
    FPopListForm->FSymbol = TPopListForm::ModeTagChips;
    FPopListForm->FUnknownWords = true;
    FPopListForm->FOnItemSelected = [this](TPopListForm*, int ItemIndex, qint64 SelectedObject,
                                           const QString& CurWord) {
        CompletionSelected(ItemIndex, SelectedObject, CurWord);
    };

    connect(FTagEd, &QTextEdit::textChanged, this, [this] {
        // FHandlersAttached is off while the frame rebuilds the line, FInChange is on while a
        // conversion runs; without these checks the frame's own edits would be converted again.
        if (!FHandlersAttached || FInChange) return;
        // Qt reports the edit before the caret's move; the frame wants the
        // caret's item known when it converts.
        TrackCaret();
        TagEdChange();
    });
    connect(FTagEd, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!FHandlersAttached || FInChange) return;
        TagEdCaretMove();
    });
    FHandlersAttached = true;
    FPlainFormat.setFont(FTagsFPan->font());
    connect(FSelectBtn, &QToolButton::clicked, this, [this] { SelectBtnClick(); });
    connect(FHideBtn, &QToolButton::clicked, this, [this] { HideBtnClick(); });
}

// With the flag off, signals and focus changes during the teardown find the change handlers and
// TagEdExit inactive.
TTagsFrame::~TTagsFrame() {
    FHandlersAttached = false;
    delete FPopListForm;
}

TPopListForm* TTagsFrame::PopListForm() const {
    return FPopListForm;
}

QTextEdit* TTagsFrame::TagEd() const {
    return FTagEd;
}

// May run again for another item. In tag mode a null Item hides the frame and makes the line
// read-only. In email mode and inside the rule editor's panel the item's tags are not read and the
// line starts empty.
void TTagsFrame::Load(TVexaItem* Item, bool StoreChanges) {
    // -1 means that no insertion point is known, and new entries then go to the end of the list.
    FCurEditPos = -1;
    const double ppi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    // Sizes are meant for 96 dpi: at 144 dpi 13 becomes 19.5 and is rounded to 20, and 11 becomes
    // 17.
    const auto pixels = [ppi](int Size) { return int(std::lround(Size * ppi / 96.0)); };
    QFont font = QApplication::font();
    if (EmailMode()) {
        font.setPixelSize(pixels(13));
        FTagsFPan->setFont(font);
        // The height of a chip, from which the line height, the panel height and the hit
        // rectangles are derived. It has to follow the font, so it is measured right after the
        // font is set.
        FButtonHeight = TextHeightOf(this, font, QStringLiteral("0")) + 2;
        FShape1->hide();
        FHideBtn->hide();
        FSelectBtn->hide();
        FLabel1->hide();
        QPalette pal = FTagsFPan->palette();
        pal.setColor(QPalette::Window, IsDarkTheme() ? QColor(0x68, 0x68, 0x68) : QColor(0x7A, 0x7A, 0x7A));
        FTagsFPan->setPalette(pal);
        if (IsDarkTheme()) {
            QPalette edPal = FTagEd->palette();
            edPal.setColor(QPalette::Base, QColor(0x36, 0x36, 0x36));
            FTagEd->setPalette(edPal);
        }
        FTopBottomMargin = 0;
    } else {
        font.setPixelSize(pixels(11));
        FTagsFPan->setFont(font);
        FButtonHeight = TextHeightOf(this, font, QStringLiteral("0")) + ScaleByDPI(7);
        FTopBottomMargin = 1;
    }
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    FTagEd->setFont(font);
    FPlainFormat = QTextCharFormat();
    FPlainFormat.setFont(font);
    QFont labelFont = FLabel1->font();
    labelFont.setPixelSize(pixels(13));
    FLabel1->setFont(labelFont);
    FLabel1->setText(GetLangStr(225));
    FLabel1->adjustSize();
    FTagEd->verticalScrollBar()->setSingleStep(2);
    FItem = Item;
    const bool inRules = parentWidget() && parentWidget()->objectName() == QLatin1String("RulesTagsPan");
    // Set before SetTags, whose rebuild ends in FrameResize; that method does nothing while the
    // flag is off.
    FLoaded = true;
    if (!EmailMode() && !inRules) {
        FStoreChanges = StoreChanges;
        setVisible(Item != nullptr);
        SetTags(Item ? Item->GetTags() : QString());
        SetReadOnly(Item ? Item->GetReadOnly() : true);
    } else {
        show();
        SetTags(QString());
    }
    LayoutRow();
    FrameResize();
}

// --- entries ---------------------------------------------------------------

int TTagsFrame::IndexOfTag(const QString& Tag) const {
    // Ignores case, so "work" finds "Work"; -1 when there is no match. Typing, pasting and AddTag
    // use it to refuse duplicates, while SetTags and InsertEntries take their entries unchecked.
    for (int i = 0; i < FTags.size(); ++i)
        if (FTags.at(i).compare(Tag, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Addresses are joined as they stand. Tags are quoted where a comma or a quote would make the list
// ambiguous: `a`, `b,c` and `d"e` give `a,"b,c","d""e"`. A blank alone brings no quotes here,
// unlike in TagsCommaText.
QString TTagsFrame::Tags() const {
    if (EmailMode()) return FTags.join(u',');
    QStringList parts;
    parts.reserve(FTags.size());
    for (const QString& tag : FTags) {
        if (tag.contains(u',') || tag.contains(u'"'))
            parts << u'"' + QString(tag).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        else
            parts << tag;
    }
    return parts.join(u',');
}

// Raises no OnChange; a caller acting for the user does that itself, as SelectBtnClick does. In
// tag mode a value equal to the present list returns early, which spares the rebuild and keeps the
// undo history.
void TTagsFrame::SetTags(const QString& Value) {
    FLineSpacingMinimum = Value.isEmpty();
    if (EmailMode()) {
        QString text = TagsProtectQuotedCommas(Value);
        text.replace(QLatin1String(", "), QLatin1String(","));
        FTags.clear();
        // Splitting an empty string would give one empty part and with it an empty entry.
        if (!text.isEmpty()) {
            const QStringList parts = text.split(u',');
            for (QString part : parts)
                FTags << part.replace(QLatin1String("%%comma%%"), QLatin1String(","));
        }
    } else {
        if (Tags() == QString(Value).replace(QLatin1String(", "), QLatin1String(","))) return;
        QStringList list;
        SetCommaTextPlain(list, Value);
        FTags = list;
    }
    UpdateTags();
    // Undo must not lead back to the entries of the value before.
    FTagEd->document()->clearUndoRedoStacks();
    FTagEd->document()->setModified(false);
}

void TTagsFrame::SetReadOnly(bool Value) {
    // UpdateTags makes the editor writable for a rebuild and restores its state from this flag, so
    // setting the editor alone would not last.
    FReadOnly = Value;
    FLabel1->setEnabled(!Value);
    FTagEd->setReadOnly(Value);
    FSelectBtn->setEnabled(!Value);
}

void TTagsFrame::SetOnGetStrings(TGetStringsEvent Handler) {
    FOnGetStrings = std::move(Handler);
    if (!FPopListForm) return;
    // DoCompletion fills the list before it is shown, so the handler installed for a given source
    // adds nothing to it.
    if (FOnGetStrings)
        FPopListForm->FOnUpdateList = [](TPopListForm*, const QString&, TPopListEntries&) {};
    else
        FPopListForm->FOnUpdateList = nullptr;
}

void TTagsFrame::RaiseChange() {
    if (OnChange) OnChange(this);
}

// Does nothing in email mode. The tag is trimmed before the comparison, so " a " counts as a
// duplicate of "A". OnChange comes after the rebuild, when Tags() already gives the sorted list.
void TTagsFrame::AddTag(const QString& Tag) {
    if (EmailMode()) return;
    const QString tag = Tag.trimmed();
    if (IndexOfTag(tag) >= 0) return;
    FTags << tag;
    UpdateTags();
    SetCaretToEnd();
    RaiseChange();
}

// Neither this method nor RenameTag raises OnChange.
void TTagsFrame::DeleteTag(const QString& Tag) {
    // Entries match without regard to case, as everywhere in the frame.
    const int index = IndexOfTag(Tag);
    if (index >= 0) FTags.removeAt(index);
    UpdateTags();
}

void TTagsFrame::RenameTag(const QString& OldTag, const QString& NewTag) {
    const int index = IndexOfTag(OldTag);
    if (index >= 0) FTags[index] = NewTag;
    UpdateTags();
}

// The word goes in where the caret is, counted in entries: the chips before the caret's item, and
// one more when the caret stands behind a chip. After the first of two chips that is 0 + 1 = 1; in
// text behind both it is 2. The rebuild also removes the typed beginning of the word, which is not
// in FTags.
void TTagsFrame::OnInputTag(QObject*, const QString& Tag) {
    if (IndexOfTag(Tag) >= 0) return;
    int offset = 0;
    const int caret = CaretItem(&offset);
    int index = caret < 0 ? int(FTags.size()) : ChipsBefore(caret);
    if (caret >= 0 && ItemIsChip(caret) && offset > 0) ++index;
    index = std::clamp(index, 0, int(FTags.size()));
    FTags.insert(index, Tag);
    UpdateTags();
    SetCaretAfterChip(index);
    RaiseChange();
}

// Uses the counting of OnInputTag without changing anything; the result, between 0 and the number
// of entries, fits the At of InsertEntries.
int TTagsFrame::CaretEntry() const {
    int offset = 0;
    const int caret = CaretItem(&offset);
    int index = caret < 0 ? int(FTags.size()) : ChipsBefore(caret);
    if (caret >= 0 && ItemIsChip(caret) && offset > 0) ++index;
    return std::clamp(index, 0, int(FTags.size()));
}

// Takes the entries as they are, neither trimmed nor checked for duplicates. An At outside the
// list is moved to its nearest end.
void TTagsFrame::InsertEntries(int At, const QStringList& Entries) {
    if (Entries.isEmpty()) return;
    At = std::clamp(At, 0, int(FTags.size()));
    FTags.reserve(FTags.size() + Entries.size());
    // With the tag order unsorted, x and y at 1 in a, b give a, x, y, b, and the caret goes behind
    // chip 1 + 2 - 1 = 2, which is y.
    for (qsizetype I = 0; I < Entries.size(); ++I) FTags.insert(At + I, Entries[I]);
    UpdateTags();
    // The rebuilt editor holds the chips alone: after the last one is its end.
    if (At + int(Entries.size()) == int(FTags.size())) SetCaretToEnd();
    else SetCaretAfterChip(At + int(Entries.size()) - 1);
    RaiseChange();
}

// --- the paragraph's items ---------------------------------------------------

int TTagsFrame::ItemCount() const {
    return int(TagsItemsOf(FTagEd->document()).size());
}

// False for a number outside the line, so callers may pass the -1 that CaretItem or ChipAt
// returns.
bool TTagsFrame::ItemIsChip(int Item) const {
    const auto items = TagsItemsOf(FTagEd->document());
    return Item >= 0 && Item < int(items.size()) && items[size_t(Item)].Chip;
}

QString TTagsFrame::ItemText(int Item) const {
    const auto items = TagsItemsOf(FTagEd->document());
    if (Item < 0 || Item >= int(items.size())) return {};
    const TTagsItem& item = items[size_t(Item)];
    const QTextBlock block = FTagEd->document()->firstBlock();
    if (item.Chip) return ChipTextAt(item.Start);
    return block.text().mid(item.Start, item.Length);
}

QString TTagsFrame::ChipTextAt(int Pos) const {
    QTextCursor cursor(FTagEd->document());
    // A cursor's charFormat() describes the character before it, so reading the chip at Pos takes
    // the position behind it.
    cursor.setPosition(Pos + 1);
    return cursor.charFormat().property(TagsChipTextProperty).toString();
}

// Turns an item number into an index of FTags; the two differ as soon as typed text stands between
// chips. The item itself is not counted.
int TTagsFrame::ChipsBefore(int Item) const {
    const auto items = TagsItemsOf(FTagEd->document());
    int count = 0;
    for (int i = 0; i < Item && i < int(items.size()); ++i)
        if (items[size_t(i)].Chip) ++count;
    return count;
}

// Finds the item that holds a position and where in it. In text the offset starts at 1 before the
// first character; at a chip it is 1 behind it and 0 before it. With "ab" followed by a chip,
// positions 0 to 2 give item 0 with offsets 1 to 3, and position 3 gives item 1 with offset 1. An
// empty line gives -1 and 0.
int TTagsFrame::ItemAtPos(int Pos, int* Offset) const {
    const auto items = TagsItemsOf(FTagEd->document());
    int result = -1, offset = 0;
    // A run of text touching the position holds the caret.
    for (int i = 0; i < int(items.size()); ++i) {
        const TTagsItem& item = items[size_t(i)];
        if (!item.Chip && Pos >= item.Start && Pos <= item.Start + item.Length) {
            result = i;
            offset = Pos - item.Start + 1;
            break;
        }
    }
    if (result < 0) {
        // With no text at the position, the chip right before it counts as the caret's item.
        for (int i = 0; i < int(items.size()); ++i) {
            const TTagsItem& item = items[size_t(i)];
            if (item.Start + 1 == Pos) {
                result = i;
                offset = 1;
                break;
            }
        }
        // Reached at the start of a line that begins with a chip: item 0 with offset 0 means
        // before it.
        if (result < 0 && !items.empty()) {
            result = 0;
            offset = 0;
        }
    }
    if (Offset) *Offset = offset;
    return result;
}

int TTagsFrame::CaretItem(int* Offset) const {
    return ItemAtPos(FTagEd->textCursor().position(), Offset);
}

// The way back from ItemAtPos: offset 3 in a text that starts at 5 gives 7. Offsets beyond the
// text are held at its ends, an item number past the last gives the end of the line, and a
// negative one counts as the first item.
int TTagsFrame::ItemPosition(int Item, int Offset) const {
    const auto items = TagsItemsOf(FTagEd->document());
    if (items.empty()) return 0;
    if (Item >= int(items.size())) return items.back().Start + items.back().Length;
    const TTagsItem& item = items[size_t(std::max(0, Item))];
    if (item.Chip) return item.Start + (Offset > 0 ? 1 : 0);
    return item.Start + std::clamp(Offset - 1, 0, item.Length);
}

// The pending text. TagEdCaretMove and TagEdExit convert this one run, and -1 tells them that
// there is nothing to convert.
int TTagsFrame::FirstTextItem() const {
    const auto items = TagsItemsOf(FTagEd->document());
    for (int i = 0; i < int(items.size()); ++i)
        if (!items[size_t(i)].Chip) return i;
    return -1;
}

// A negative Anchor sets a bare caret. Otherwise the selection runs from Anchor to Pos, which may
// lie before it.
void TTagsFrame::SetCursorPos(int Pos, int Anchor) {
    QTextCursor cursor(FTagEd->document());
    cursor.setPosition(Anchor < 0 ? Pos : Anchor);
    if (Anchor >= 0) cursor.setPosition(Pos, QTextCursor::KeepAnchor);
    FTagEd->setTextCursor(cursor);
    // Typing goes on in the plain format; a selection keeps its chips' own.
    if (Anchor < 0 || Anchor == Pos) FTagEd->setCurrentCharFormat(FPlainFormat);
}

// Chip counts chips alone, from 0, so it is an index of FTags and not an item number. When there
// are fewer chips the caret goes to the end.
void TTagsFrame::SetCaretAfterChip(int Chip) {
    const auto items = TagsItemsOf(FTagEd->document());
    int seen = 0;
    for (const TTagsItem& item : items) {
        if (!item.Chip) continue;
        if (seen++ == Chip) {
            SetCursorPos(item.Start + 1);
            return;
        }
    }
    SetCaretToEnd();
}

void TTagsFrame::SetCaretToEnd() {
    QTextCursor cursor(FTagEd->document());
    cursor.movePosition(QTextCursor::End);
    SetCursorPos(cursor.position());
}

// Pos is in viewport coordinates, as in the editor's mouse events and in cursorRect. The result is
// an item number, to be turned into an index of FTags by ChipsBefore.
int TTagsFrame::ChipAt(QPoint Pos) const {
    const auto items = TagsItemsOf(FTagEd->document());
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].Chip && ChipRect(i).contains(Pos)) return i;
    return -1;
}

// The editor offers no rectangle for an object character, so it is worked out from the caret's
// places before and behind the chip. The result is empty for an item that is no chip.
QRect TTagsFrame::ChipRect(int Item) const {
    const auto items = TagsItemsOf(FTagEd->document());
    if (Item < 0 || Item >= int(items.size()) || !items[size_t(Item)].Chip) return {};
    const TTagsItem& item = items[size_t(Item)];
    QTextCursor cursor(FTagEd->document());
    cursor.setPosition(item.Start);
    const QRect before = FTagEd->cursorRect(cursor);
    cursor.setPosition(item.Start + 1);
    const QRect after = FTagEd->cursorRect(cursor);
    const QFontMetrics metrics(FTagsFPan->font());
    // The width intrinsicSize gives to the layout, spacing included.
    const int width = ScaleByDPI(metrics.horizontalAdvance(ChipTextAt(item.Start))) + ScaleByDPI(16) + 2;
    // The chip lies at the start of the next line when it did not fit.
    const int left = after.top() > before.top() ? after.left() - width : before.left();
    const int height = FButtonHeight + 2;
    // Centres the chip in the height of its line: with a caret rectangle at 4 that is 26 high and
    // a chip of 22, the top is 4 + (26 - 22) / 2 = 6.
    const int top = after.top() + (after.height() - height) / 2;
    return QRect(left, top, width, height);
}

// Keeps the chip's place in the document, since drawObject is told the position and not the item
// number. UpdateTags resets it, because a rebuild moves the chips. An item that is no chip turns
// the highlight off.
void TTagsFrame::SetHotChip(int Item) {
    const auto items = TagsItemsOf(FTagEd->document());
    const int pos =
        Item >= 0 && Item < int(items.size()) && items[size_t(Item)].Chip ? items[size_t(Item)].Start : -1;
    if (pos == FHotChipPos) return;
    FHotChipPos = pos;
    FTagEd->viewport()->update();
}

int TTagsFrame::LineCount() const {
    // A single run of text counts as one line however long it is, so the frame does not grow while
    // a first entry is typed.
    if (ItemCount() <= 1) return 1;
    QTextDocument* doc = FTagEd->document();
    const QTextBlock block = doc->firstBlock();
    // Lays the line out for the editor's width.
    doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return 1;
    // The length of a block includes its end mark: three chips give 4, and the last of them is at
    // 4 - 2 = 2. The line that holds this character is the last one.
    const QTextLine line = layout->lineForTextPosition(std::max(0, block.length() - 2));
    return line.isValid() ? line.lineNumber() + 1 : layout->lineCount();
}

// --- rebuilding ------------------------------------------------------------

void TTagsFrame::SetLeftMargin(int Margin) {
    // The left margin is 9 while the line has no chips and 1 with chips, which bring their own
    // spacing. An unchanged value is skipped, since setting margins lays out the viewport again
    // and this runs with every edit.
    if (FTagEd->LeftMargin() == Margin) return;
    FTagEd->SetMargins(Margin, FTopBottomMargin, 1, FTopBottomMargin);
}

void TTagsFrame::ApplyLineSpacing() {
    QTextCursor cursor(FTagEd->document());
    QTextBlockFormat format = cursor.blockFormat();
    // Plain text alone would make a lower line than a chip does. The minimum keeps an empty line
    // as high as a chip; with chips in it the line takes its height from them.
    if (FLineSpacingMinimum)
        format.setLineHeight(FButtonHeight, QTextBlockFormat::MinimumHeight);
    else
        format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(format);
}

// Builds the document anew from FTags. Text not yet converted is not in the list and is gone
// afterwards, so callers read it first. The list itself may be sorted here, which makes earlier
// indexes invalid, and the caret is left at the start for the caller to place.
void TTagsFrame::UpdateTags() {
    // Remembered and not simply set to true at the end, because a caller may have switched the
    // handlers off already.
    const bool wasAttached = FHandlersAttached;
    FHandlersAttached = false;
    QPointer<QWidget> focus = QApplication::focusWidget();
    FTagEd->setReadOnly(false);
    bool complete = false;
    TTagsFinally finish{[&] {
        FTagEd->setUpdatesEnabled(true);
        FTagEd->setReadOnly(FReadOnly);
        FHandlersAttached = wasAttached;
        if (focus && focus != QApplication::focusWidget()) focus->setFocus(Qt::OtherFocusReason);
        FDragged = false;
        // The size follows only a finished rebuild; after an exception the line may hold just some
        // of its chips.
        if (complete) FrameResize();
    }};
    FTagEd->setUpdatesEnabled(false);
    FHotChipPos = -1;
    QTextDocument* doc = FTagEd->document();
    // Switching undo off also drops its history, so Undo cannot bring back chips that FTags no
    // longer has.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    doc->setUndoRedoEnabled(true);
    SetLeftMargin(9);
    // Entries made of blanks alone show no chips, though they stay in the list.
    bool onlyBlanks = true;
    for (const QString& tag : std::as_const(FTags))
        if (!tag.trimmed().isEmpty()) onlyBlanks = false;
    if (!onlyBlanks) {
        SetLeftMargin(1);
        // The sorted order stays in the list.
        if (Settings::Tags::Sort.Get())
            std::stable_sort(FTags.begin(), FTags.end(), [](const QString& A, const QString& B) {
                // Entries that differ only in case keep their order, as the sort is stable.
                return A.compare(B, Qt::CaseInsensitive) < 0;
            });
        doc->setUndoRedoEnabled(false);
        QTextCursor cursor(doc);
        // One edit block for all chips, so that the layout is not redone for each of them.
        cursor.beginEditBlock();
        QTextCharFormat chip;
        chip.setObjectType(TagsChipObjectType);
        chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        const QString chipChar(TagsChipChar);
        for (const QString& tag : std::as_const(FTags)) {
            // The inserted character is the same each time; this property alone tells the entries
            // apart.
            chip.setProperty(TagsChipTextProperty, tag);
            cursor.insertText(chipChar, chip);
        }
        cursor.endEditBlock();
        doc->setUndoRedoEnabled(true);
        FLineSpacingMinimum = FTags.isEmpty();
    } else {
        FLineSpacingMinimum = true;
    }
    // Clearing the document has reset the block format, so the spacing is set again with each
    // rebuild.
    ApplyLineSpacing();
    SetCursorPos(0);
    complete = true;
}

// --- typing ----------------------------------------------------------------

void TTagsFrame::TrackCaret() {
    // Notes where new entries will go. During a paste the noted place must stay the one from
    // before it, and during a rebuild by TagEdCaretMove the caret's moves mean nothing.
    if (FUpdating || FPasted) return;
    // In an address line only the last item is noted, since TagEdChange moves text typed further
    // ahead to the end. Dropped text stays where it fell and is therefore let through.
    if (EmailMode() && !FDropped) {
        const int caret = CaretItem();
        if (caret < ItemCount() - 1) return;
    }
    const QTextCursor cursor = FTagEd->textCursor();
    // With one run of text in the line, its item number equals the number of chips before it, so
    // the value also serves as an index of FTags: chip, text, chip gives 1.
    FCurEditPos = ItemAtPos(cursor.position());
}

// Runs after each edit by the user. It turns finished words at the caret into entries, rebuilds
// the line when there are some, and then brings size, completion list and FTags into step with the
// document. TrackCaret must have run before, as FCurEditPos decides where the entries go.
void TTagsFrame::TagEdChange() {
    FInChange = true;
    TTagsFinally done{[this] { FInChange = false; }};
    const bool email = EmailMode();
    int offset = 0;
    int caret = CaretItem(&offset);
    const auto items = TagsItemsOf(FTagEd->document());
    const bool inText = caret >= 0 && !items[size_t(caret)].Chip;
    if (inText) {
        if (items.size() <= 1) SetLeftMargin(9);
        if (email && !FDropped && caret < int(items.size()) - 1) {
            // Text typed between chips goes on at the end of the line.
            const QString moved = ItemText(caret);
            // The rebuild drops the typed text, which was read just before; it is then put back
            // behind the last chip.
            UpdateTags();
            // UpdateTags has switched the handlers on again, and the insertion below must not be
            // taken for typing.
            FHandlersAttached = false;
            SetCaretToEnd();
            QTextCursor cursor = FTagEd->textCursor();
            cursor.insertText(moved, FPlainFormat);
            SetCaretToEnd();
            FCurEditPos = ItemCount() - 1;
            FHandlersAttached = true;
            FInChange = false;
            // Goes one level deep at most: the text is now in the last item, so the branch above
            // is not taken again.
            TagEdChange();
            return;
        }
        const QString current = ItemText(caret);
        QString work = FDropped && email ? TagsProtectDroppedText(current) : current;
        // Commas and semicolons end a word as blanks do: `a;b,"c"` is read as `a b c`. This form
        // is for finding the separators; a pasted recipient list is later split from the unchanged
        // text.
        work.replace(u',', u' ').replace(u';', u' ').remove(u'"');
        work = TagsCollapseBlanks(work);
        const bool special = FPasted || (email && FDropped);
        const bool consider = !email || special || IsEmail(work.trimmed());
        const bool happen = consider && ((!email || special) ? work.contains(u' ') : work.endsWith(u' '));
        if (happen) {
            QStringList entries;
            if (!email) {
                int blank;
                // Takes the words that end in a blank and leaves the rest in work: `red blue gr`
                // gives red and blue, and `gr` goes back into the line. After a paste the rest is
                // a whole word too and becomes an entry below.
                while ((blank = int(work.indexOf(u' '))) >= 0) {
                    const QString part = work.left(blank).trimmed();
                    if (!part.isEmpty()) entries << part;
                    work = work.mid(blank + 1);
                }
                if (FPasted) {
                    const QString rest = work.trimmed();
                    if (!rest.isEmpty()) entries << rest;
                    work.clear();
                }
            } else if (FDropped) {
                // The blanks left in dropped text are real separators, as the others were turned
                // into placeholder words; each piece gets its own characters back after the split.
                const QStringList pieces = work.split(u' ');
                for (const QString& piece : pieces)
                    if (!piece.trimmed().isEmpty()) entries << TagsRestoreDroppedPiece(piece).trimmed();
                work.clear();
            } else if (FPasted) {
                if (!work.trimmed().isEmpty()) {
                    // Split from the pasted text itself, since work has already lost its commas
                    // and quotes.
                    const QString text = current.trimmed();
                    // A quoted name followed by an address in brackets is one entry as it stands;
                    // the splitter would separate the name from the address.
                    if (text.startsWith(u'"') && text.endsWith(u'>'))
                        entries << text;
                    else
                        entries = TagsSplitPastedCommaText(text);
                    if (FCurEditPos != -1) FCurEditPos = std::min(FCurEditPos + 1, int(FTags.size()));
                }
                work.clear();
            } else {
                entries << work.trimmed();
                work.clear();
            }
            // The insertion point: the chips before the text being converted.
            if (FCurEditPos > int(FTags.size())) FCurEditPos = int(FTags.size());
            for (const QString& entry : std::as_const(entries)) {
                // A duplicate is passed over, but its text still goes with the rebuild.
                if (IndexOfTag(entry) >= 0) continue;
                if (FCurEditPos == -1) {
                    FTags << entry;
                } else {
                    FTags.insert(FCurEditPos, entry);
                    // Moving on keeps the entries in the order of the text: x and y at 1 in a, b
                    // give a, x, y, b.
                    ++FCurEditPos;
                }
            }
            FPasted = false;
            UpdateTags();
            FHandlersAttached = false;
            // The insertion point is now one past the last new entry, so the chip before it is the
            // one the caret belongs behind.
            if (FCurEditPos > 0)
                SetCaretAfterChip(FCurEditPos - 1);
            else if (FCurEditPos == 0)
                SetCaretAfterChip(0);
            else
                SetCaretToEnd();
            const QString rest = work.trimmed();
            if (!rest.isEmpty()) {
                QTextCursor cursor = FTagEd->textCursor();
                const int at = cursor.position();
                cursor.insertText(rest, FPlainFormat);
                // The caret goes before the text put back. When a blank is typed into `redblue`
                // after `red`, the caret stays in front of `blue`, where it was.
                SetCursorPos(at);
            }
            FHandlersAttached = true;
            RaiseChange();
        }
    } else if (caret < 0 && FTagEd->document()->isEmpty()) {
        SetLeftMargin(9);
    }
    // The mark holds for a single edit, so that typing after a drop follows the usual rules again.
    FDropped = false;
    FrameResize();
    DoCompletion();
    BringListInLine();
    int caretOffset = 0;
    const int caretNow = CaretItem(&caretOffset);
    const bool textNow = caretNow >= 0 && !ItemIsChip(caretNow);
    // Decided once more, since the steps above may have changed the items: 9 while the line has no
    // chip, else 1.
    SetLeftMargin(textNow && ItemCount() <= 1 ? 9 : (ItemCount() == 0 ? 9 : 1));
}

void TTagsFrame::BringListInLine() {
    // Covers edits that take away or bring back chips without the frame's help, such as Backspace,
    // a cut or Undo. Here the document is right and FTags follows it.
    const auto items = TagsItemsOf(FTagEd->document());
    QStringList chips;
    for (const TTagsItem& item : items)
        if (item.Chip) chips << ChipTextAt(item.Start);
    // Plain typing leaves the chips as they are and ends here, so it reports no change.
    if (chips == FTags) return;
    FTags = chips;
    bool blanksOnly = true;
    for (const QString& tag : std::as_const(FTags))
        if (!tag.trimmed().isEmpty()) blanksOnly = false;
    FHandlersAttached = false;
    if (!blanksOnly) {
        SetLeftMargin(1);
        FLineSpacingMinimum = false;
    } else {
        FLineSpacingMinimum = true;
        SetLeftMargin(9);
    }
    const QTextCursor keep = FTagEd->textCursor();
    ApplyLineSpacing();
    // Restores the caret or the selection, its direction included, and sets the plain typing
    // format again for a bare caret.
    SetCursorPos(keep.position(), keep.hasSelection() ? keep.anchor() : -1);
    FHandlersAttached = true;
    RaiseChange();
}

// Turns pending text into an entry once the caret has left it for another item. It stays inactive
// during a paste and during its own rebuild, when the caret is not moved by the user.
void TTagsFrame::TagEdCaretMove() {
    if (FUpdating || FPasted) return;
    const QTextCursor cursor = FTagEd->textCursor();
    // Text typed after a chip starts plain.
    if (cursor.charFormat().objectType() == TagsChipObjectType && !cursor.hasSelection()) {
        FHandlersAttached = false;
        FTagEd->setCurrentCharFormat(FPlainFormat);
        FHandlersAttached = true;
    }
    int endOffset = 0;
    int endItem = ItemAtPos(cursor.selectionEnd(), &endOffset);
    const int count = ItemCount();
    // In an address line a caret ahead of the last item changes nothing: the pending address stays
    // as it is and can be finished later.
    if (EmailMode() && endItem < count - 1 && !FDropped) return;
    FCurEditPos = endItem;
    int startOffset = 0;
    const int startItem = ItemAtPos(cursor.selectionStart(), &startOffset);
    // A selection across several items is still being made; a rebuild would destroy it.
    if (startItem != endItem) return;
    const int text = FirstTextItem();
    if (text < 0 || text == endItem) return;
    if (text == endItem + 1 && ItemIsChip(endItem) && endOffset == 1) return;
    const QString pending = ItemText(text).trimmed();
    // A duplicate is refused here as by every other conversion; its text
    // goes all the same.
    if (!pending.isEmpty()) {
        // A new entry takes the place of its text, so the items behind it keep their numbers. When
        // the text just goes, they move down by one: with chip, text, chip and the caret behind
        // the last one, endItem stays 2 for a new entry and becomes 1 for a duplicate.
        if (IndexOfTag(pending) < 0)
            FTags.insert(std::min(ChipsBefore(text), int(FTags.size())), pending);
        else if (text < endItem)
            --endItem;
    } else if (text < endItem) {
        --endItem;
    }
    FUpdating = true;
    UpdateTags();
    const bool wasAttached = FHandlersAttached;
    FHandlersAttached = false;
    // The rebuild left the caret at the start; this puts it back at the same item and offset.
    SetCursorPos(ItemPosition(endItem, endOffset));
    FHandlersAttached = wasAttached;
    FUpdating = false;
    FCurEditPos = endItem;
}

void TTagsFrame::TagEdFocusIn() {
    FDragged = false;
}

// Converts the pending text and writes changed tags to the item. With a Sender, an address line
// also gives up its selection once the focus has gone; EndEdit and Enter pass null and keep it.
// Nothing happens while the frame is hidden or the handlers are off.
void TTagsFrame::TagEdExit(QObject* Sender) {
    if (!isVisible() || !FHandlersAttached) return;
    const bool email = EmailMode();
    const int endItem = ItemAtPos(FTagEd->textCursor().selectionEnd());
    const int text = FirstTextItem();
    if (text >= 0) {
        QString pending = ItemText(text);
        // Quotes are dropped from a tag but kept in an address, where they may enclose the name.
        if (!email) pending.remove(u'"');
        pending = pending.trimmed();
        if (!pending.isEmpty()) {
            const bool isNew = IndexOfTag(pending) < 0;
            if (isNew && (!email || IsEmail(pending)))
                FTags.insert(std::min(ChipsBefore(text), int(FTags.size())), pending);
            // A duplicate's text goes as well, without a change to report.
            UpdateTags();
            FHandlersAttached = false;
            const int chips = int(FTags.size());
            // Counts the chips up to and including the caret's item. With one chip and a text just
            // converted, endItem is 1, two chips are counted, and the caret goes behind chip 1,
            // the new one.
            if (chips > 0) SetCaretAfterChip(std::min(std::max(0, ChipsBefore(endItem + 1) - 1), chips - 1));
            FHandlersAttached = true;
            if (isNew) RaiseChange();
        }
    }
    if (email) {
        // Cleared first, because TagEdCaretMove returns at once while a paste is marked.
        FPasted = false;
        TagEdCaretMove();
    }
    if (FItem) {
        const QString current = Tags();
        // The item may keep its tags with a blank after each comma. Both sides are compared in the
        // same form, so that spacing alone does not cause a store.
        if (QString(FItem->GetTags()).replace(QLatin1String(", "), QLatin1String(",")) != current) {
            FItem->SetTags(current);
            // When off, the item carries the new tags but is not stored here.
            if (FStoreChanges) {
                FItem->Store(false);
                if (FItem->List().ItemType() == itMessage)
                    if (auto* message = dynamic_cast<TMessage*>(FItem))
                        PostMailFoldersChanged(0, message->idFolder());
            }
        }
    }
    if (email && Sender && !FDragged) {
        // Events processed here may close the owner and this frame with it.
        const QPointer<TTagsFrame> self(this);
        // Lets a focus change on its way arrive, so that hasFocus below tells whether the line was
        // really left.
        QCoreApplication::processEvents();
        if (!self) return;
        if (!FTagEd->hasFocus()) {
            QTextCursor cursor = FTagEd->textCursor();
            if (cursor.hasSelection()) {
                FHandlersAttached = false;
                cursor.clearSelection();
                FTagEd->setTextCursor(cursor);
                FHandlersAttached = true;
            }
        }
    }
}

void TTagsFrame::EndEdit() {
    TagEdExit(nullptr);
}

bool TTagsFrame::TagEdKeyDown(int) {
    const int caret = CaretItem();
    const QString text = caret >= 0 ? ItemText(caret).trimmed() : QString();
    // Tags are stored at once, also when only a chip went; addresses only
    // once the pending text is one.
    if (!EmailMode() || IsEmail(text)) TagEdExit(nullptr);
    return true;
}

void TTagsFrame::TagEdPaste() {
    PasteText(GetClipboardText());
}

void TTagsFrame::PasteText(const QString& Text) {
    if (FReadOnly) return;
    QString text = Text;
    // Line breaks become blanks, which separate entries and keep the line a single paragraph:
    // "red", a line break and "blue" are pasted as two tags.
    text.remove(TagsChipChar).replace(u'\n', u' ').replace(u'\r', u' ');
    text = text.trimmed();
    if (text.isEmpty()) return;
    // Must be set before the insertion, which runs TagEdChange inside the call, and only after the
    // check for empty text, which would leave the mark set with no edit to use it.
    FPasted = true;
    QTextCursor cursor = FTagEd->textCursor();
    cursor.insertText(text, FPlainFormat);
    FTagEd->setTextCursor(cursor);
}

// --- completion --------------------------------------------------------------

void TTagsFrame::DoCompletion() {
    if (!FPopListForm) return;
    int offset = 0;
    const int caret = CaretItem(&offset);
    if (caret < 0 || ItemIsChip(caret)) {
        if (FPopListForm->isVisible()) FPopListForm->CloseList();
        return;
    }
    // The offset counts from 1, so offset - 1 characters stand before the caret: in `work` with
    // the caret before the k the offset is 4 and the word is `wor`.
    const QString word = ItemText(caret).left(offset - 1);
    QTextCursor start(FTagEd->document());
    // The list is placed under the start of the word, so it does not move along with the caret
    // while the word grows.
    start.setPosition(ItemPosition(caret, 1));
    const QRect at = FTagEd->cursorRect(start);
    const QPoint topLeft = FTagEd->viewport()->mapToGlobal(
        QPoint(at.left(), at.top() + TextHeightOf(this, FTagsFPan->font(), QStringLiteral("0")) + 2));
    TPopListEntries& list = FPopListForm->FList;
    if (EmailMode()) {
        list.clear();
        FOnGetStrings(this, word, list);
    } else {
        list.clear();
        const QStringList known = TagNames.Items();
        list.reserve(size_t(known.size()));
        for (const QString& tag : known)
            list.push_back({tag, 0});
    }
    // Entries already in the line are not offered again. Going backwards, an erased row does not
    // shift those still to be checked, and the test before the decrement suits the unsigned index.
    for (auto i = list.size(); i-- > 0;)
        if (IndexOfTag(list[i].Text) >= 0) list.erase(list.begin() + qsizetype(i));
    FPopListForm->CheckAndShowList(word, topLeft, FButtonHeight);
}

void TTagsFrame::CompletionSelected(int ItemIndex, qint64 SelectedObject, const QString& CurWord) {
    // Rows whose object value carries the flag are not entries: they are handed to
    // OnObjectSelected and put nothing into the line. The mask is applied to the low 32 bits of
    // the value.
    if (OnObjectSelected && (quint32(SelectedObject) & TagsObjectSelectedMask) == TagsObjectSelectedFlag) {
        OnObjectSelected(this, SelectedObject);
        return;
    }
    const auto& rows = FPopListForm->Rows();
    // Without a valid row the word as typed is taken.
    const QString text =
        ItemIndex >= 0 && ItemIndex < int(rows.size()) ? rows[size_t(ItemIndex)].Text : CurWord;
    OnInputTag(FPopListForm, text);
}

// --- sizes -------------------------------------------------------------------

void TTagsFrame::FrameResize() {
    // setFixedHeight leads back here through resizeEvent, and FChangingHeight ends that circle.
    // Before Load there is no chip height to compute with.
    if (FChangingHeight || !FLoaded) return;
    FChangingHeight = true;
    TTagsFinally done{[this] { FChangingHeight = false; }};
    const int lines = LineCount();
    // The panel shows at most two rows, so scrolling is needed from the third line on.
    FTagEd->setVerticalScrollBarPolicy(lines >= 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    int height =
        lines <= 1 ? ScaleByDPI(6) + FButtonHeight : (ScaleByDPI(3) + FButtonHeight) * 2 + ScaleByDPI(4);
    // With a chip height of 20 and sizes left unscaled, a tag line gets 6 + 20 + 2 = 28 for one
    // row and (3 + 20) * 2 + 4 + 2 = 52 for more; the frame is 15 higher than that.
    if (!EmailMode()) height += 2;
    FTagsFPan->resize(FTagsFPan->width(), height);
    FTagEd->setGeometry(1, 1, std::max(1, FTagsFPan->width() - 2), std::max(1, height - 2));
    const int frameHeight = EmailMode() ? height : height + ScaleByDPI(15);
    if (this->height() != frameHeight) {
        setFixedHeight(frameHeight);
    }
}

// Places the row from the right: the hide button at the edge, the select button beside it, and the
// panel in what remains after the label. In email mode the panel takes the full width.
void TTagsFrame::LayoutRow() {
    if (!FLoaded) return;
    if (EmailMode()) {
        FTagsFPan->setGeometry(0, 0, width(), FTagsFPan->height());
    } else {
        FShape1->setGeometry(0, 0, width(), 1);
        FHideBtn->move(width() - ScaleByDPI(6) - FHideBtn->width(), FTagsFPan->y());
        FSelectBtn->move(FHideBtn->x() - 4 - FSelectBtn->width(), FTagsFPan->y() - ScaleByDPI(2));
        if (!(parentWidget() && parentWidget()->objectName() == QLatin1String("RulesTagsPan"))) {
            FSelectBtn->resize(FSelectBtn->width(), ScaleByDPI(4) + FButtonHeight + 4);
            const int left = FLabel1->x() + FLabel1->width() + ScaleByDPI(8);
            const int right = FSelectBtn->x() - ScaleByDPI(8) + 1;
            // In a frame too narrow for the row the difference would be negative, so the width is
            // kept at 1 or more.
            FTagsFPan->setGeometry(left, FTagsFPan->y(), std::max(1, right - left), FTagsFPan->height());
        } else {
            // The rule editor keeps the designed row, stretched with the frame.
            FTagsFPan->setGeometry(FTagsFPan->x(), FTagsFPan->y(), std::max(1, width() - FTagsFPan->x() - 51),
                                   FTagsFPan->height());
        }
    }
    FTagEd->setGeometry(1, 1, std::max(1, FTagsFPan->width() - 2), std::max(1, FTagsFPan->height() - 2));
}

void TTagsFrame::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    // The width comes first, since it decides how many lines FrameResize counts.
    LayoutRow();
    FrameResize();
}

// --- mouse on a chip ------------------------------------------------------------

namespace {

// A comma text of pieces: a piece with a blank, a comma or a double quote
// goes in double quotes, inner quotes doubled.
QString TagsCommaText(const QStringList& Pieces) {
    // The pieces `a b` and `c` give `"a b",c`.
    QStringList out;
    for (const QString& piece : Pieces) {
        if (piece.contains(u' ') || piece.contains(u',') || piece.contains(u'"'))
            out << u'"' + QString(piece).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
        else
            out << piece;
    }
    return out.join(u',');
}

} // namespace

// One function shared by all frames, returned by reference so that it can be replaced. While it is
// empty, StartDrag carries out a real drag.
std::function<Qt::DropAction(TTagsFrame*, QMimeData*)>& TTagsFrame::DragHook() {
    static std::function<Qt::DropAction(TTagsFrame*, QMimeData*)> Hook;
    return Hook;
}

// Shared by all frames as well and opens the tag explorer unless replaced; it may also be emptied,
// as ChipClick tests it before the call.
std::function<void(const QString&, const QString&)>& TTagsFrame::TagExplorerHook() {
    static std::function<void(const QString&, const QString&)> Hook = [](const QString& Tags, const QString& Tag) {
        ShowTagExplorer(Tags, Tag, nullptr);
    };
    return Hook;
}

// The chip's single character has to lie fully inside the selection; a bare caret next to it does
// not count.
bool TTagsFrame::ChipInSelection(int Chip) const {
    const auto items = TagsItemsOf(FTagEd->document());
    if (Chip < 0 || Chip >= int(items.size()) || !items[size_t(Chip)].Chip) return false;
    const QTextCursor cursor = FTagEd->textCursor();
    const int pos = items[size_t(Chip)].Start;
    return cursor.hasSelection() && pos >= cursor.selectionStart() && pos + 1 <= cursor.selectionEnd();
}

// True when the chip was selected and noted as the start of a possible drag. Shift with the left
// button is left to ChipMouseUp, which extends the selection. In an address line the right button
// selects too, so that cut and copy in the menu have the chip to work on.
bool TTagsFrame::ChipMouseDown(int Chip, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At) {
    const bool email = EmailMode();
    if (email && Button == Qt::LeftButton && (Shift & Qt::ShiftModifier)) return false;
    if (!email && Button != Qt::LeftButton) return false;
    // A selected group of chips stays selected for its drag.
    if (email && ChipInSelection(Chip)) return false;
    const auto items = TagsItemsOf(FTagEd->document());
    if (Chip < 0 || Chip >= int(items.size())) return false;
    // Anchor before the chip and caret behind it, which selects exactly its one character.
    SetCursorPos(items[size_t(Chip)].Start + 1, items[size_t(Chip)].Start);
    FClickedControl = Chip;
    FClickPoint = At - ChipRect(Chip).topLeft();
    return true;
}

bool TTagsFrame::ChipMouseMove(int Chip, Qt::MouseButtons Buttons, QPoint At) {
    if (!(Buttons & Qt::LeftButton)) return false;
    // A chip in a selected group passes as well, since ChipMouseDown does not note it as the
    // clicked one.
    if (Chip != FClickedControl && !(EmailMode() && ChipInSelection(Chip))) return false;
    const QPoint p = At - ChipRect(Chip).topLeft();
    const int dx = p.x() - FClickPoint.x(), dy = p.y() - FClickPoint.y();
    // Compares squared distances: 3 across and 1 down make 10, which is no drag yet; 3 and 2 make
    // 13 and start one.
    if (dx * dx + dy * dy <= 10) return false;
    StartDrag();
    return true;
}

void TTagsFrame::StartDrag() {
    if (!FTagEd->textCursor().hasSelection()) return;
    const QTextCursor source = FTagEd->textCursor();
    auto* data = new QMimeData;
    data->setText(SelectionWrittenText());
    const bool email = EmailMode();
    Qt::DropAction action = Qt::IgnoreAction;
    // The drag runs its own event loop, in which the frame may be destroyed; after it, members may
    // be used only if this pointer is still set.
    const QPointer<TTagsFrame> self(this);
    if (DragHook()) {
        action = DragHook()(this, data);
        // A QDrag takes over the data it is given, but the hook does not, so the data is freed
        // here.
        delete data;
    } else {
        auto* drag = new QDrag(FTagEd);
        drag->setMimeData(data);
        // A tag line offers copying only, so the dragged tag stays in its line.
        action = drag->exec(email ? Qt::MoveAction | Qt::CopyAction : Qt::CopyAction,
                            email ? Qt::MoveAction : Qt::CopyAction);
    }
    if (!self) return;
    // A move takes the chips out of this line; its change handling follows.
    if (email && action == Qt::MoveAction && !FReadOnly) {
        QTextCursor remove(FTagEd->document());
        remove.setPosition(source.selectionStart());
        remove.setPosition(source.selectionEnd(), QTextCursor::KeepAnchor);
        remove.removeSelectedText();
    }
}

void TTagsFrame::ChipClick(int Chip) {
    // Read before TagEdExit, whose rebuild may give the chip another number.
    const QString tag = ItemText(Chip);
    FTagEd->setFocus(Qt::MouseFocusReason);
    // Pending text becomes an entry first, so the list handed to the tag explorer contains it.
    TagEdExit(FTagEd);
    if (EmailMode()) {
        // A plain click leaves the caret after the chip, nothing selected.
        QTextCursor cursor = FTagEd->textCursor();
        if (cursor.hasSelection()) SetCursorPos(cursor.selectionEnd());
    } else if (TagExplorerHook()) {
        TagExplorerHook()(Tags(), tag);
    }
}

void TTagsFrame::ChipMouseUp(int Chip, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At) {
    FTagEd->setFocus(Qt::MouseFocusReason);
    if (!EmailMode() || Button != Qt::LeftButton) return;
    const auto items = TagsItemsOf(FTagEd->document());
    if (Chip < 0 || Chip >= int(items.size()) || !items[size_t(Chip)].Chip) return;
    const int c = items[size_t(Chip)].Start;
    const QTextCursor cursor = FTagEd->textCursor();
    if (Shift & Qt::ShiftModifier) {
        // Extends the selection to cover the clicked chip, moving whichever end is nearer and
        // keeping its direction. With a caret at 2, the chip at 3 gives a selection from 2 to 4,
        // and the chip at 0 gives one from 0 to 2.
        int anchor = cursor.anchor(), end = cursor.position();
        if (!ChipInSelection(Chip)) {
            if (anchor <= end) {
                if (c <= anchor) anchor = c;
                else if (c >= end) end = c + 1;
            } else {
                if (c >= anchor) anchor = c + 1;
                else if (c <= end) end = c;
            }
            SetCursorPos(end, anchor);
        }
        FClickedControl = Chip;
        FClickPoint = At - ChipRect(Chip).topLeft();
    } else if (ChipInSelection(Chip)) {
        SetCursorPos(c + 1, c);
    }
}

void TTagsFrame::ChipDoubleClick(int Chip) {
    if (!EmailMode()) return;
    // The menu handlers work on FMenuChip, so it has to be set although no menu was opened.
    FMenuChip = Chip;
    EMEditMIClick();
}

// --- clipboard ------------------------------------------------------------------

QString TTagsFrame::SelectionCopyText() const {
    const QTextCursor cursor = FTagEd->textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QStringList pieces;
    const QString text = FTagEd->document()->firstBlock().text();
    for (const TTagsItem& item : TagsItemsOf(FTagEd->document())) {
        if (item.Chip) {
            if (item.Start >= start && item.Start + 1 <= end) pieces << ChipTextAt(item.Start);
            continue;
        }
        // Only the part of a text that lies in the selection is taken; chips count when they are
        // selected whole.
        const int from = std::max(start, item.Start), to = std::min(end, item.Start + item.Length);
        if (from >= to) continue;
        const QString piece = text.mid(from, to - from).trimmed();
        if (!piece.isEmpty()) pieces << piece;
    }
    const QString comma = TagsCommaText(pieces);
    // In a tag line blanks separate the tags: red and blue are copied as `red blue`, which
    // PasteText turns into the same two tags.
    return EmailMode() ? comma : QString(comma).replace(u',', u' ');
}

// The form used for drags, without quoting: a chip A followed by the text xy gives `A,xy`, so the
// comma shows where the entry ends.
QString TTagsFrame::SelectionWrittenText() const {
    const QTextCursor cursor = FTagEd->textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    const QString text = FTagEd->document()->firstBlock().text();
    QString out;
    for (int i = start; i < end && i < text.size(); ++i) {
        if (text.at(i) == TagsChipChar) out += ChipTextAt(i) + u',';
        else out += text.at(i);
    }
    return out;
}

void TTagsFrame::TagEdCopy() {
    if (!FTagEd->textCursor().hasSelection()) return;
    SetClipboardText(SelectionCopyText(), true);
}

// Copying comes first because the removal ends the selection. The removal counts as an edit by the
// user, so BringListInLine takes the chips out of FTags.
void TTagsFrame::TagEdCut() {
    if (FReadOnly || !FTagEd->textCursor().hasSelection()) return;
    TagEdCopy();
    QTextCursor cursor = FTagEd->textCursor();
    cursor.removeSelectedText();
    FTagEd->setTextCursor(cursor);
}

// --- the context menus -------------------------------------------------------------

void TTagsFrame::CreateMenus() {
    // Both menus are built together at first use and then kept, so one pointer tells for both.
    if (TagsPM) return;
    // A TextID of 0 leaves the caption empty for PopupMenu to fill in, and a null Handler connects
    // nothing, which suits the captions and the items tied directly to the editor's own slots.
    auto add = [this](QMenu* Menu, QAction*& Item, const char* Name, int TextID, void (TTagsFrame::*Handler)()) {
        Item = Menu->addAction(TextID ? GetLangStr(TextID) : QString());
        Item->setObjectName(QString::fromLatin1(Name));
        if (Handler) connect(Item, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
    };
    TagsPM = new QMenu(this);
    TagsPM->setObjectName(QStringLiteral("TagsPM"));
    add(TagsPM, TagNameMI, "TagNameMI", 0, nullptr);
    TagNameMI->setEnabled(false);
    TagsPM->addSeparator();
    add(TagsPM, TagAddMI, "TagAddMI", 46, &TTagsFrame::TagAddMIClick);
    add(TagsPM, TagPropMI, "TagPropMI", 21, &TTagsFrame::TagPropMIClick);
    add(TagsPM, TagDeleteMI, "TagDeleteMI", 34, &TTagsFrame::TagDeleteMIClick);
    TagsPM->addSeparator();
    add(TagsPM, SortMI, "SortMI", 404, &TTagsFrame::SortMIClick);
    SortMI->setCheckable(true);

    EMailsPM = new QMenu(this);
    EMailsPM->setObjectName(QStringLiteral("EMailsPM"));
    add(EMailsPM, EMNameMI, "EMNameMI", 0, nullptr);
    EMNameMI->setEnabled(false);
    EMailsPM->addSeparator();
    add(EMailsPM, EMUndoMI, "EMUndoMI", 111, nullptr);
    connect(EMUndoMI, &QAction::triggered, FTagEd, &QTextEdit::undo);
    add(EMailsPM, EMRedoMI, "EMRedoMI", 112, nullptr);
    connect(EMRedoMI, &QAction::triggered, FTagEd, &QTextEdit::redo);
    EMailsPM->addSeparator();
    add(EMailsPM, EMEditMI, "EMEditMI", 21, &TTagsFrame::EMEditMIClick);
    // Bold marks the action that a double click on an address chip runs.
    QFont bold = EMEditMI->font();
    bold.setBold(true);
    EMEditMI->setFont(bold);
    add(EMailsPM, EMDeleteMI, "EMDeleteMI", 34, &TTagsFrame::EMDeleteMIClick);
    EMDeleteMI->setShortcut(QKeySequence(Qt::Key_Delete));
    EMailsPM->addSeparator();
    add(EMailsPM, EMCutMI, "EMCutMI", 113, &TTagsFrame::TagEdCut);
    EMCutMI->setShortcut(QKeySequence::Cut);
    add(EMailsPM, EMCopyMI, "EMCopyMI", 114, &TTagsFrame::TagEdCopy);
    EMCopyMI->setShortcut(QKeySequence::Copy);
    add(EMailsPM, EMDelete2MI, "EMDelete2MI", 34, &TTagsFrame::EMDeleteMIClick);
    EMDelete2MI->setShortcut(QKeySequence(Qt::Key_Delete));
    add(EMailsPM, EMPasteMI, "EMPasteMI", 115, &TTagsFrame::TagEdPaste);
    EMPasteMI->setShortcut(QKeySequence::Paste);
    EMailsPM->addSeparator();
    add(EMailsPM, EMSelectAllMI, "EMSelectAllMI", 116, nullptr);
    connect(EMSelectAllMI, &QAction::triggered, FTagEd, &QTextEdit::selectAll);
    EMSelectAllMI->setShortcut(QKeySequence::SelectAll);
    EMailsPM->addSeparator();
    add(EMailsPM, EMOpenOrAddMI, "EMOpenOrAddMI", 6103, &TTagsFrame::EMOpenOrAddMIClick);
}

// Prepares the menu for one chip or, with -1, for the rest of the line. It also sets FMenuChip,
// which the menu's handlers rely on, so it has to run each time before a menu is shown.
QMenu* TTagsFrame::PopupMenu(int Chip) {
    CreateMenus();
    FMenuChip = ItemIsChip(Chip) ? Chip : -1;
    const bool onChip = FMenuChip >= 0;
    const QString caption = onChip ? ItemText(FMenuChip) : QString();
    QFont bold = font();
    bold.setBold(true);
    if (!EmailMode()) {
        TagNameMI->setVisible(onChip && !FReadOnly);
        // A single "&" in a menu caption marks a shortcut letter, so `R&D` has to be written
        // `R&&D` to show as it is.
        TagNameMI->setText(QString(caption).replace(u'&', QLatin1String("&&")));
        TagNameMI->setFont(bold);
        TagAddMI->setVisible(!FReadOnly);
        TagPropMI->setVisible(!FReadOnly);
        TagPropMI->setEnabled(onChip);
        TagDeleteMI->setVisible(!FReadOnly);
        TagDeleteMI->setEnabled(onChip);
        SortMI->setChecked(Settings::Tags::Sort.Get());
        return TagsPM;
    }
    const bool selection = FTagEd->textCursor().hasSelection();
    EMNameMI->setVisible(onChip);
    EMNameMI->setText(QString(caption).replace(u'&', QLatin1String("&&")));
    EMNameMI->setFont(bold);
    EMUndoMI->setVisible(!onChip && FTagEd->document()->isUndoAvailable());
    EMRedoMI->setVisible(!onChip && FTagEd->document()->isRedoAvailable());
    EMEditMI->setVisible(onChip);
    EMDeleteMI->setVisible(onChip);
    EMCutMI->setEnabled(onChip || selection);
    EMCopyMI->setEnabled(onChip || selection);
    EMDelete2MI->setVisible(!onChip);
    EMDelete2MI->setEnabled(selection);
    EMPasteMI->setVisible(!onChip);
    EMPasteMI->setEnabled(!FReadOnly && FTagEd->canPaste());
    EMOpenOrAddMI->setVisible(onChip);
    if (onChip) {
        // A known address opens its contact, any other is offered for adding.
        QString address = caption.toLower();
        const qsizetype open = address.indexOf(u'<');
        const qsizetype close = open >= 0 ? address.indexOf(u'>', open + 1) : -1;
        if (close > open) address = address.mid(open + 1, close - open - 1);
        TPopListEntries known;
        if (FOnGetStrings) FOnGetStrings(this, address, known);
        EMOpenOrAddMI->setText(GetLangStr(known.empty() ? 6103 : 6140));
    }
    return EMailsPM;
}

void TTagsFrame::TagAddMIClick() {
    QString name;
    // A cancelled dialog or a blank name leaves the line as it was.
    if (!EditTagProperties(window(), name) || name.trimmed().isEmpty()) return;
    if (IndexOfTag(name.trimmed()) < 0) FTags << name.trimmed();
    UpdateTags();
}

void TTagsFrame::TagPropMIClick() {
    if (!ItemIsChip(FMenuChip)) return;
    const QString old = ItemText(FMenuChip);
    QString name = old;
    if (!EditTagProperties(window(), name)) return;
    RenameTag(old, name);
}

void TTagsFrame::TagDeleteMIClick() {
    if (!ItemIsChip(FMenuChip)) return;
    const QString tag = ItemText(FMenuChip);
    // Asked first because the tag is taken out of the database as well, not just out of this line.
    if (ShowMessageBoxOwned(this, GetLangStr(1591), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    FTags.removeAll(tag);
    // Out of every item, the tag list, its colour and shortcut.
    if (TDatabase* db = MainDatabase()) ::RenameTag(*db, tag, QString());
    UpdateTags();
}

void TTagsFrame::SortMIClick() {
    // Pending text becomes an entry first; the rebuild below would drop it, and as an entry it is
    // sorted with the others.
    TagEdExit(FTagEd);
    Settings::Tags::Sort = !Settings::Tags::Sort.Get();
    // The sorted order has replaced the entered one in FTags, so switching the sort off leaves
    // nothing to rebuild.
    if (!Settings::Tags::Sort.Get()) return;
    UpdateTags();
    // The tag lists of the module shown follow the setting.
    if (IMainWindow* Main = ShellMainWindow())
        if (TSyncForm* Active = Main->ActiveForm()) {
            Active->SaveData();
            Active->UpdateData();
        }
}

bool TTagsFrame::RefusesAttachmentDrag() const {
    // The refusal concerns a tag line alone, and only when the loaded item and the drag's source
    // are both messages and the frame belongs to the current message. A source of 0 stands for no
    // such drag.
    if (EmailMode() || !FItem) return false;
    const qint64 Source = DragSourceItemID.load();
    return ItemTypeOfID(FItem->idItem()) == itMessage && Source != 0 && ItemTypeOfID(Source) == itMessage &&
           IsCurrentMessageFrame(this);
}

void TTagsFrame::EMEditMIClick() {
    if (!ItemIsChip(FMenuChip)) return;
    const QString old = ItemText(FMenuChip);
    QString value = old;
    if (!InputEmail(this, GetLangStr(33), GetLangStr(3902), value) || value == old) return;
    // Looked up by its text, since FMenuChip counts items, typed text included, and is no index of
    // FTags.
    const int index = int(FTags.indexOf(old));
    if (index >= 0) FTags[index] = value;
    UpdateTags();
}

void TTagsFrame::EMDeleteMIClick() {
    if (FReadOnly) return;
    QTextCursor cursor = FTagEd->textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        FTagEd->setTextCursor(cursor);
        return;
    }
    // Without a selection the editor gets a Delete key as if it were pressed, so it removes what
    // follows the caret by its own rules, a chip counting as one character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(FTagEd, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(FTagEd, &release);
}

void TTagsFrame::EMOpenOrAddMIClick() {
    if (!ItemIsChip(FMenuChip)) return;
    if (IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>())
        mailWindow->AddContactFromAddress(ItemText(FMenuChip), true);
    else AddLog(QStringLiteral("Chip editor: no contact service for an address"));
}

void TTagsFrame::SelectBtnClick() {
    QString tags = Tags();
    const QPoint at = FSelectBtn->mapToGlobal(QPoint(FSelectBtn->width(), FSelectBtn->height() + 1));
    // The popup works on a copy of the list, so a cancelled or unchanged choice ends here without
    // a rebuild or an OnChange.
    if (!SelectTagsPopup(window(), at, tags) || tags == Tags()) return;
    SetTags(tags);
    RaiseChange();
}

void TTagsFrame::HideBtnClick() {
    hide();
}

// False when there are no files or the window has no attachments frame to take them; the drop
// event is used up in either case.
bool TTagsFrame::TagEdDropFiles(const QStringList& Files) {
    if (Files.isEmpty()) return false;
    TAttachmentsFrame* target = AttachmentsDropTarget(window());
    if (!target) return false;
    target->AddFiles(Files, -1, true);
    return true;
}
