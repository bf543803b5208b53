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

#include <QAbstractTextDocumentLayout>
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
constexpr int TagsChipTextProperty = QTextFormat::UserProperty + 126;
constexpr QChar TagsChipChar = QChar::ObjectReplacementCharacter;

struct TTagsItem {
    int Start = 0;
    int Length = 0;
    bool Chip = false;
};

// The paragraph as the frame sees it: each chip an item, each run of typed
// text between them one more.
std::vector<TTagsItem> TagsItemsOf(const QTextDocument* Doc) {
    std::vector<TTagsItem> items;
    const QTextBlock block = Doc->firstBlock();
    const QString text = block.text();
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
    QStringList pieces;
    int i = 0;
    const int n = int(Text.size());
    while (i <= n) {
        QString piece;
        if (i < n && Text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (Text.at(i) == u'"') {
                    if (i + 1 < n && Text.at(i + 1) == u'"') {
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
    explicit TTagsEdit(TTagsFrame* Frame, QWidget* Parent) : QTextEdit(Parent), FFrame(Frame) {}
    void SetMargins(int Left, int Top, int Right, int Bottom) {
        setViewportMargins(Left, Top, Right, Bottom);
    }
    int LeftMargin() const { return viewportMargins().left(); }

    TTagsFrame* FFrame;
    bool FInDrop = false;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        const int key = Event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Event->accept();
            FFrame->TagEdKeyDown(key);
            return;
        }
        if (Event->matches(QKeySequence::Paste)) {
            Event->accept();
            if (!isReadOnly()) FFrame->TagEdPaste();
            return;
        }
        QTextEdit::keyPressEvent(Event);
    }
    void focusInEvent(QFocusEvent* Event) override {
        QTextEdit::focusInEvent(Event);
        FFrame->TagEdFocusIn();
    }
    void focusOutEvent(QFocusEvent* Event) override {
        QTextEdit::focusOutEvent(Event);
        // The completion list's own clicks keep the pending word.
        if (Event->reason() != Qt::PopupFocusReason) FFrame->TagEdExit(this);
    }
    void dropEvent(QDropEvent* Event) override {
        if (FFrame->EmailMode()) FFrame->SetDropped();
        FInDrop = true;
        QTextEdit::dropEvent(Event);
        FInDrop = false;
    }
    void dragEnterEvent(QDragEnterEvent* Event) override {
        FFrame->SetDragged();
        QTextEdit::dragEnterEvent(Event);
    }
    bool canInsertFromMimeData(const QMimeData* Source) const override { return Source->hasText(); }
    void insertFromMimeData(const QMimeData* Source) override {
        if (!Source->hasText()) return;
        if (FInDrop) {
            QTextCursor cursor = textCursor();
            cursor.insertText(Source->text(), QTextCharFormat());
            return;
        }
        FFrame->PasteText(Source->text());
    }
};

void* TTagsChipHandler::qt_metacast(const char* ClassName) {
    if (ClassName && qstrcmp(ClassName, qobject_interface_iid<QTextObjectInterface*>()) == 0)
        return static_cast<QTextObjectInterface*>(this);
    return QObject::qt_metacast(ClassName);
}

QFont TTagsChipHandler::ChipFont() const {
    return FFrame->TagsFPan()->font();
}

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
    QRect rect = Rect.toRect().adjusted(1, 1, -1, -1);
    const bool email = FFrame->EmailMode();
    const bool dark = IsDarkTheme();
    const QTextCursor selection = FFrame->TagEd()->textCursor();
    const bool hot = FFrame->HotChipPos() == PosInDocument;
    const bool selected = email && selection.hasSelection() && selection.selectionStart() <= PosInDocument &&
                          selection.selectionEnd() >= PosInDocument + 1;
    Painter->save();
    Painter->fillRect(rect, ToQColor(clWindow));
    if (!email) rect.adjust(0, 1, 0, -1);
    QFont font = ChipFont();
    Painter->setFont(font);

    TColor fill, textColor, border;
    const bool highlighted = hot || selected;
    const int tagColor = email ? NoTagColor : GetTagColor(text);
    if (highlighted) {
        fill = dark ? ColorToRGB(clHighlight) : RGBColor(0x36, 0x9C, 0xE2);
        textColor = ColorToRGB(clHighlightText);
    } else if (email) {
        fill = dark ? RGBColor(0x33, 0x33, 0x33) : RGBColor(0xEB, 0xEB, 0xEB);
        textColor = ColorToRGB(clWindowText);
    } else if (tagColor == NoTagColor) {
        // Tags without a colour look as in the lists' chip rows.
        if (dark) {
            fill = ColorToRGB(clBtnFace);
            textColor = ColorToRGB(clBtnText);
        } else {
            fill = RGBColor(242, 242, 242);
            textColor = clBlack;
        }
    } else {
        fill = TColor(tagColor) & 0xFFFFFF;
        textColor = ColorBrightness(fill) < 0.5 ? clWhite : clBlack;
    }
    border = RGBColor(0xE0, 0xE0, 0xE0);
    if (email && dark) border = RGBColor(0xC8, 0xC8, 0xC8);
    if (!email && !highlighted) {
        const TColor base = tagColor == NoTagColor ? clWindow : TColor(tagColor) & 0xFFFFFF;
        const TColor shade = tagColor == NoTagColor ? clWhite : base;
        border = AdjustLuminance(shade, ColorBrightness(base) < 0.5 ? 30 : -30);
    }
    Painter->setBrush(ToQColor(fill));
    DrawRoundRect(*Painter, rect, 7, border);

    QRect textRect = rect.adjusted(1, 1, -1, -1).translated(0, -2).adjusted(0, 0, 0, 3);
    if (email) textRect = textRect.translated(0, -ScaleByDPI(2)).adjusted(0, 0, 0, ScaleByDPI(4));
    if (email && !IsEmail(text)) textColor = dark ? RGBColor(0xFF, 0x8E, 0x8E) : RGBColor(255, 0, 0);
    Painter->setPen(ToQColor(textColor));
    Painter->drawText(textRect, int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine), text);
    Painter->restore();
}

namespace {

// Runs the rest of a rebuild also when a step fails, so that the editor
// stays usable.
template <typename F> struct TTagsFinally {
    F Action;
    ~TTagsFinally() { Action(); }
};
template <typename F> TTagsFinally(F) -> TTagsFinally<F>;

} // namespace

TTagsFrame::TTagsFrame(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("TagsFrame"));
    resize(451, 40);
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
    FTagEd->document()->setDocumentMargin(0);
    FTagEd->SetMargins(9, 1, 1, 1);
    FTagEd->setGeometry(1, 1, 318, 21);
    auto* handler = new TTagsChipHandler(this, FTagEd->document());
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
}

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

void TTagsFrame::Load(TVexaItem* Item, bool StoreChanges) {
    FCurEditPos = -1;
    const double ppi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    const auto pixels = [ppi](int Size) { return int(std::lround(Size * ppi / 96.0)); };
    QFont font = QApplication::font();
    if (EmailMode()) {
        font.setPixelSize(pixels(13));
        FTagsFPan->setFont(font);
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
    for (int i = 0; i < FTags.size(); ++i)
        if (FTags.at(i).compare(Tag, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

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

void TTagsFrame::SetTags(const QString& Value) {
    FLineSpacingMinimum = Value.isEmpty();
    if (EmailMode()) {
        QString text = TagsProtectQuotedCommas(Value);
        text.replace(QLatin1String(", "), QLatin1String(","));
        FTags.clear();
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
    FTagEd->document()->clearUndoRedoStacks();
    FTagEd->document()->setModified(false);
}

void TTagsFrame::SetReadOnly(bool Value) {
    FReadOnly = Value;
    FTagEd->setReadOnly(Value);
}

void TTagsFrame::SetOnGetStrings(TGetStringsEvent Handler) {
    FOnGetStrings = std::move(Handler);
    if (!FPopListForm) return;
    if (FOnGetStrings)
        FPopListForm->FOnUpdateList = [](TPopListForm*, const QString&, TPopListEntries&) {};
    else
        FPopListForm->FOnUpdateList = nullptr;
}

void TTagsFrame::RaiseChange() {
    if (OnChange) OnChange(this);
}

void TTagsFrame::AddTag(const QString& Tag) {
    if (EmailMode()) return;
    const QString tag = Tag.trimmed();
    if (IndexOfTag(tag) >= 0) return;
    FTags << tag;
    UpdateTags();
    SetCaretToEnd();
    RaiseChange();
}

void TTagsFrame::DeleteTag(const QString& Tag) {
    const int index = int(FTags.indexOf(Tag));
    if (index >= 0) FTags.removeAt(index);
    UpdateTags();
}

void TTagsFrame::RenameTag(const QString& OldTag, const QString& NewTag) {
    const int index = int(FTags.indexOf(OldTag));
    if (index >= 0) FTags[index] = NewTag;
    UpdateTags();
}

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

// --- the paragraph's items ---------------------------------------------------

int TTagsFrame::ItemCount() const {
    return int(TagsItemsOf(FTagEd->document()).size());
}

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
    cursor.setPosition(Pos + 1);
    return cursor.charFormat().property(TagsChipTextProperty).toString();
}

int TTagsFrame::ChipsBefore(int Item) const {
    const auto items = TagsItemsOf(FTagEd->document());
    int count = 0;
    for (int i = 0; i < Item && i < int(items.size()); ++i)
        if (items[size_t(i)].Chip) ++count;
    return count;
}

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
        for (int i = 0; i < int(items.size()); ++i) {
            const TTagsItem& item = items[size_t(i)];
            if (item.Start + 1 == Pos) {
                result = i;
                offset = 1;
                break;
            }
        }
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

int TTagsFrame::ItemPosition(int Item, int Offset) const {
    const auto items = TagsItemsOf(FTagEd->document());
    if (items.empty()) return 0;
    if (Item >= int(items.size())) return items.back().Start + items.back().Length;
    const TTagsItem& item = items[size_t(std::max(0, Item))];
    if (item.Chip) return item.Start + (Offset > 0 ? 1 : 0);
    return item.Start + std::clamp(Offset - 1, 0, item.Length);
}

int TTagsFrame::FirstTextItem() const {
    const auto items = TagsItemsOf(FTagEd->document());
    for (int i = 0; i < int(items.size()); ++i)
        if (!items[size_t(i)].Chip) return i;
    return -1;
}

void TTagsFrame::SetCursorPos(int Pos, int Anchor) {
    QTextCursor cursor(FTagEd->document());
    cursor.setPosition(Anchor < 0 ? Pos : Anchor);
    if (Anchor >= 0) cursor.setPosition(Pos, QTextCursor::KeepAnchor);
    FTagEd->setTextCursor(cursor);
    FTagEd->setCurrentCharFormat(FPlainFormat);
}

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

int TTagsFrame::ChipAt(QPoint Pos) const {
    const auto items = TagsItemsOf(FTagEd->document());
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].Chip && ChipRect(i).contains(Pos)) return i;
    return -1;
}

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
    const int width = ScaleByDPI(metrics.horizontalAdvance(ChipTextAt(item.Start))) + ScaleByDPI(16) + 2;
    // The chip lies at the start of the next line when it did not fit.
    const int left = after.top() > before.top() ? after.left() - width : before.left();
    const int height = FButtonHeight + 2;
    const int top = after.top() + (after.height() - height) / 2;
    return QRect(left, top, width, height);
}

void TTagsFrame::SetHotChip(int Item) {
    const auto items = TagsItemsOf(FTagEd->document());
    const int pos =
        Item >= 0 && Item < int(items.size()) && items[size_t(Item)].Chip ? items[size_t(Item)].Start : -1;
    if (pos == FHotChipPos) return;
    FHotChipPos = pos;
    FTagEd->viewport()->update();
}

int TTagsFrame::LineCount() const {
    if (ItemCount() <= 1) return 1;
    QTextDocument* doc = FTagEd->document();
    const QTextBlock block = doc->firstBlock();
    // Lays the line out for the editor's width.
    doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return 1;
    const QTextLine line = layout->lineForTextPosition(std::max(0, block.length() - 2));
    return line.isValid() ? line.lineNumber() + 1 : layout->lineCount();
}

// --- rebuilding ------------------------------------------------------------

void TTagsFrame::SetLeftMargin(int Margin) {
    if (FTagEd->LeftMargin() == Margin) return;
    FTagEd->SetMargins(Margin, FTopBottomMargin, 1, FTopBottomMargin);
}

void TTagsFrame::ApplyLineSpacing() {
    QTextCursor cursor(FTagEd->document());
    QTextBlockFormat format = cursor.blockFormat();
    if (FLineSpacingMinimum)
        format.setLineHeight(FButtonHeight, QTextBlockFormat::MinimumHeight);
    else
        format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(format);
}

void TTagsFrame::UpdateTags() {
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
        if (complete) FrameResize();
    }};
    FTagEd->setUpdatesEnabled(false);
    FHotChipPos = -1;
    QTextDocument* doc = FTagEd->document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    doc->setUndoRedoEnabled(true);
    SetLeftMargin(9);
    bool onlyBlanks = true;
    for (const QString& tag : std::as_const(FTags))
        if (!tag.trimmed().isEmpty()) onlyBlanks = false;
    if (!onlyBlanks) {
        SetLeftMargin(1);
        // The sorted order stays in the list.
        if (Settings::Tags::Sort.Get())
            std::stable_sort(FTags.begin(), FTags.end(), [](const QString& A, const QString& B) {
                return A.compare(B, Qt::CaseInsensitive) < 0;
            });
        doc->setUndoRedoEnabled(false);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        QTextCharFormat chip;
        chip.setObjectType(TagsChipObjectType);
        chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        const QString chipChar(TagsChipChar);
        for (const QString& tag : std::as_const(FTags)) {
            chip.setProperty(TagsChipTextProperty, tag);
            cursor.insertText(chipChar, chip);
        }
        cursor.endEditBlock();
        doc->setUndoRedoEnabled(true);
        FLineSpacingMinimum = FTags.isEmpty();
    } else {
        FLineSpacingMinimum = true;
    }
    ApplyLineSpacing();
    SetCursorPos(0);
    complete = true;
}

// --- typing ----------------------------------------------------------------

void TTagsFrame::TrackCaret() {
    if (FUpdating || FPasted) return;
    if (EmailMode() && !FDropped) {
        const int caret = CaretItem();
        if (caret < ItemCount() - 1) return;
    }
    const QTextCursor cursor = FTagEd->textCursor();
    FCurEditPos = ItemAtPos(cursor.position());
}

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
            UpdateTags();
            FHandlersAttached = false;
            SetCaretToEnd();
            QTextCursor cursor = FTagEd->textCursor();
            cursor.insertText(moved, FPlainFormat);
            SetCaretToEnd();
            FCurEditPos = ItemCount() - 1;
            FHandlersAttached = true;
            FInChange = false;
            TagEdChange();
            return;
        }
        const QString current = ItemText(caret);
        QString work = FDropped && email ? TagsProtectDroppedText(current) : current;
        work.replace(u',', u' ').replace(u';', u' ').remove(u'"');
        work = TagsCollapseBlanks(work);
        const bool special = FPasted || (email && FDropped);
        const bool consider = !email || special || IsEmail(work.trimmed());
        const bool happen = consider && ((!email || special) ? work.contains(u' ') : work.endsWith(u' '));
        if (happen) {
            QStringList entries;
            if (!email) {
                int blank;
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
                const QStringList pieces = work.split(u' ');
                for (const QString& piece : pieces)
                    if (!piece.trimmed().isEmpty()) entries << TagsRestoreDroppedPiece(piece).trimmed();
                work.clear();
            } else if (FPasted) {
                if (!work.trimmed().isEmpty()) {
                    const QString text = current.trimmed();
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
                if (IndexOfTag(entry) >= 0) continue;
                if (FCurEditPos == -1) {
                    FTags << entry;
                } else {
                    FTags.insert(FCurEditPos, entry);
                    ++FCurEditPos;
                }
            }
            FPasted = false;
            UpdateTags();
            FHandlersAttached = false;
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
                SetCursorPos(at);
            }
            FHandlersAttached = true;
            RaiseChange();
        }
    } else if (caret < 0 && FTagEd->document()->isEmpty()) {
        SetLeftMargin(9);
    }
    FDropped = false;
    FrameResize();
    DoCompletion();
    BringListInLine();
    int caretOffset = 0;
    const int caretNow = CaretItem(&caretOffset);
    const bool textNow = caretNow >= 0 && !ItemIsChip(caretNow);
    SetLeftMargin(textNow && ItemCount() <= 1 ? 9 : (ItemCount() == 0 ? 9 : 1));
}

void TTagsFrame::BringListInLine() {
    const auto items = TagsItemsOf(FTagEd->document());
    QStringList chips;
    for (const TTagsItem& item : items)
        if (item.Chip) chips << ChipTextAt(item.Start);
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
    SetCursorPos(keep.position(), keep.hasSelection() ? keep.anchor() : -1);
    FHandlersAttached = true;
    RaiseChange();
}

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
    if (EmailMode() && endItem < count - 1 && !FDropped) return;
    FCurEditPos = endItem;
    int startOffset = 0;
    const int startItem = ItemAtPos(cursor.selectionStart(), &startOffset);
    if (startItem != endItem) return;
    const int text = FirstTextItem();
    if (text < 0 || text == endItem) return;
    if (text == endItem + 1 && ItemIsChip(endItem) && endOffset == 1) return;
    const QString pending = ItemText(text).trimmed();
    // Unlike the other conversions the caret's move never refused a
    // duplicate; it refuses it here as they do.
    if (!pending.isEmpty()) {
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
    SetCursorPos(ItemPosition(endItem, endOffset));
    FHandlersAttached = wasAttached;
    FUpdating = false;
    FCurEditPos = endItem;
}

void TTagsFrame::TagEdFocusIn() {
    FDragged = false;
}

void TTagsFrame::TagEdExit(QObject* Sender) {
    if (!isVisible() || !FHandlersAttached) return;
    const bool email = EmailMode();
    const int endItem = ItemAtPos(FTagEd->textCursor().selectionEnd());
    const int text = FirstTextItem();
    if (text >= 0) {
        QString pending = ItemText(text);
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
            if (chips > 0) SetCaretAfterChip(std::min(std::max(0, ChipsBefore(endItem + 1) - 1), chips - 1));
            FHandlersAttached = true;
            if (isNew) RaiseChange();
        }
    }
    if (email) {
        FPasted = false;
        TagEdCaretMove();
    }
    if (FItem) {
        const QString current = Tags();
        if (QString(FItem->GetTags()).replace(QLatin1String(", "), QLatin1String(",")) != current) {
            FItem->SetTags(current);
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
    if (!EmailMode() ? !text.isEmpty() : IsEmail(text)) TagEdExit(nullptr);
    return true;
}

void TTagsFrame::TagEdPaste() {
    PasteText(GetClipboardText());
}

void TTagsFrame::PasteText(const QString& Text) {
    if (FReadOnly) return;
    QString text = Text;
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    text = text.trimmed();
    if (text.isEmpty()) return;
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
    const QString word = ItemText(caret).left(offset - 1);
    QTextCursor start(FTagEd->document());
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
    for (auto i = list.size(); i-- > 0;)
        if (IndexOfTag(list[i].Text) >= 0) list.erase(list.begin() + qsizetype(i));
    FPopListForm->CheckAndShowList(word, topLeft, FButtonHeight);
}

void TTagsFrame::CompletionSelected(int ItemIndex, qint64 SelectedObject, const QString& CurWord) {
    if (OnObjectSelected && (quint32(SelectedObject) & TagsObjectSelectedMask) == TagsObjectSelectedFlag) {
        OnObjectSelected(this, SelectedObject);
        return;
    }
    const auto& rows = FPopListForm->Rows();
    const QString text =
        ItemIndex >= 0 && ItemIndex < int(rows.size()) ? rows[size_t(ItemIndex)].Text : CurWord;
    OnInputTag(FPopListForm, text);
}

// --- sizes -------------------------------------------------------------------

void TTagsFrame::FrameResize() {
    if (FChangingHeight || !FLoaded) return;
    FChangingHeight = true;
    TTagsFinally done{[this] { FChangingHeight = false; }};
    const int lines = LineCount();
    FTagEd->setVerticalScrollBarPolicy(lines >= 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    int height =
        lines <= 1 ? ScaleByDPI(6) + FButtonHeight : (ScaleByDPI(3) + FButtonHeight) * 2 + ScaleByDPI(4);
    if (!EmailMode()) height += 2;
    FTagsFPan->resize(FTagsFPan->width(), height);
    FTagEd->setGeometry(1, 1, std::max(1, FTagsFPan->width() - 2), std::max(1, height - 2));
    const int frameHeight = EmailMode() ? height : height + ScaleByDPI(15);
    if (this->height() != frameHeight) {
        setFixedHeight(frameHeight);
    }
}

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
    LayoutRow();
    FrameResize();
}
