// The contact list's layout and painting: row heights of both layouts, cell
// backgrounds, table cells per column, the people layout's cards, row
// lines and focus, the photo column with its thumbnail cache and round
// mask, the empty-result text and the header's filter buttons. Shared by
// the list and the quick-add strip above it.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemTables.h"
#include "core/items/ModuleViews.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/LimitedCache.h"
#include "core/utils/Picture.h"
#include "core/utils/URLDetection.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace {

// Shared flags for one-line cell text: centred vertically and cut with an ellipsis. The text and
// internet fields of the table leave out DT_VCENTER, because ContactsVTDrawNode centres those
// itself.
constexpr int ContPaintLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

// Digits is a bit set with one bit per module, and the answer is the bit at position miContacts.
// Were miContacts 3, Digits 8 (binary 1000) would give true and 7 (binary 0111) false.
bool ContPaintOption(quint32 Digits) {
    return (Digits >> miContacts) & 1u;
}

// Falls back to 24 pixels while the program's metrics hold no positive row height, so that no row
// collapses to zero. Measuring and painting both go through here and therefore agree on the
// height.
int ContPaintListRow() {
    const int row = ProgramRowMetrics().ListRow;
    return row > 0 ? row : 24;
}

// The program-wide text height wins over the font's own; Metrics serves only when that height is
// not positive.
int ContPaintTextHeight(const QFontMetrics& Metrics) {
    const int text = ProgramRowMetrics().TextHeight;
    return text > 0 ? text : Metrics.height();
}

// Gives null for a null tree and for a tree whose model is of another class, so callers test the
// result before they use it.
const TContactsModel* ContPaintModel(const QTreeView* Tree) {
    return Tree ? dynamic_cast<const TContactsModel*>(Tree->model()) : nullptr;
}

// The first and last visible columns in display order.
void ContPaintColumns(const QTreeView* Tree, int& First, int& Last) {
    // A paint of the list worked them out once for all its cells.
    if (const auto* list = dynamic_cast<const TContactsTreeView*>(Tree); list && list->PaintColumns(First, Last))
        return;
    // The walk goes by display position and returns logical indexes, which differ once the user
    // has moved a column. With the display order 2, 0, 1 and column 1 hidden, First is 2 and Last
    // is 0. Both stay -1 when all columns are hidden, and then no cell counts as first or last.
    First = Last = -1;
    const QHeaderView* header = Tree->header();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical)) continue;
        if (First < 0) First = logical;
        Last = logical;
    }
}

// Dark themes take the palette's link colour; light ones use plain blue whatever the palette says.
QColor ContPaintLinkColor(const QPalette& Palette) {
    return IsDarkTheme() ? Palette.color(QPalette::Link) : QColor(Qt::blue);
}

const TImageList* ContPaintImages(TMainImageList Which) {
    return MainImageList(Which);
}

// Centres the glyph in a band of the given height: a 16 pixel image in a 24 pixel band starts 4
// pixels below Top. A missing image list or an index outside it, such as -1, draws nothing.
void ContPaintGlyph(QPainter& Canvas, TMainImageList Which, int Index, int X, int Top, int Height) {
    const TImageList* images = ContPaintImages(Which);
    if (!images || Index < 0 || Index >= images->Count()) return;
    DrawImageAdaptive(Canvas, images, Index, X, Top + (Height - images->Height()) / 2);
}

// The 16 by 16 fallback keeps the layout sums meaningful when the image list is missing.
QSize ContPaintGlyphSize(TMainImageList Which) {
    const TImageList* images = ContPaintImages(Which);
    return images ? images->Size() : QSize(16, 16);
}

// The photo column's placeholder (image 0: a grey head) and round mask
// (image 1: black inside the circle, white outside) at a side of W.
QImage ContPaintPlaceholder(int W, int Index) {
    QImage image(W, W, QImage::Format_ARGB32_Premultiplied);
    // The mask must start out opaque white, since white is what hides the photo outside the circle
    // in DrawMaskedThumbnail. The head starts transparent so that the row shows around it.
    image.fill(Index == 1 ? Qt::white : Qt::transparent);
    QPainter p(&image);
    // Smoothing leaves grey pixels along the circle's edge. In the mask they turn into partial
    // alpha, which gives the photo a soft rim.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (Index == 1) {
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(0, 0, W, W));
    } else {
        p.setBrush(QColor(0xC8, 0xC8, 0xC8));
        p.drawEllipse(QRectF(0, 0, W, W));
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        p.drawEllipse(QRectF(W * 0.34, W * 0.18, W * 0.32, W * 0.32));
        // The shoulders are an ellipse from 0.56 W down to 1.16 W, so it runs past the image and
        // past the circle. Intersecting it with the disc keeps them inside the round head picture.
        QPainterPath body;
        body.addEllipse(QRectF(W * 0.18, W * 0.56, W * 0.64, W * 0.6));
        QPainterPath disc;
        disc.addEllipse(QRectF(0, 0, W, W));
        p.drawPath(body.intersected(disc));
    }
    return image;
}

} // namespace

// Picks the access glyph in the order private, read-only status, read-only child; -1 means no
// glyph. An item with read-only status that is not itself read-only gives 15, or 16 when a child
// is read-only. SkipChildren spares the HasReadOnlyChild lookup, and the item then counts as
// having no such child.
int TContactsForm::GetAccessImageIndex(TVexaItem& Item, bool SkipChildren) {
    if (Item.GetStatus() == isPrivate) return Item.GetStatusReadOnly() ? 3 : 34;
    const bool readOnlyChild = !SkipChildren && Item.HasReadOnlyChild();
    if (Item.GetStatusReadOnly()) return Item.GetReadOnly() ? 2 : (readOnlyChild ? 16 : 15);
    return readOnlyChild ? 16 : -1;
}

// ---- Row metrics -------------------------------------------------------------------------

int TContactsForm::FirstVisibleRow(const QTreeView* Tree) {
    const QAbstractItemModel* model = Tree ? Tree->model() : nullptr;
    if (!model) return -1;
    // Scans from the top and stops at the first row that is not hidden. The result is -1 without a
    // model, for an empty list and when all rows are hidden.
    for (int r = 0; r < model->rowCount(); ++r)
        if (!Tree->isRowHidden(r, QModelIndex())) return r;
    return -1;
}

// Answers in constant time where FirstVisibleRow scans, which matters because it is asked for each
// cell painted. The first visible row is measured with extra pixels at its top, so the painting
// code asks here too and moves its content down to match.
bool TContactsForm::IsFirstVisibleRow(const QTreeView* Tree, const QModelIndex& Node) {
    if (!Node.isValid() || Node.parent().isValid()) return false;
    // Only the list's own first row can be hidden (the quick-add copy).
    if (Node.row() == 0) return !Tree->isRowHidden(0, QModelIndex());
    return Node.row() == 1 && Tree->isRowHidden(0, QModelIndex());
}

// Looks at the main list's columns even when the quick-add strip is being painted, so both trees
// use the same text offset. The column is found by its field id 98, not by its position.
bool TContactsForm::PhotoColumnVisible() const {
    for (int c = 0; c < FContactsModel->columnCount(); ++c)
        if (FContactsModel->FieldOf(c) == 98 && !ContactsVT->isColumnHidden(c)) return true;
    return false;
}

int TContactsForm::ContactsVTMeasureItem(const QTreeView* Sender, const QModelIndex& Node) const {
    const TContactsModel* model = ContPaintModel(Sender);
    // Without a contacts model or a valid node there is nothing to tell the layouts apart, so the
    // plain row height is given.
    if (!model || !Node.isValid()) return ContPaintListRow();
    const int row = ContPaintListRow();
    const bool quickAdd = model->MarkAt(Node.row()) != 0;
    int height;
    // A model without fields stands for the people layout; with fields the list is a table. The
    // same test chooses the layout throughout the painting code.
    if (model->Fields().empty()) {
        if (quickAdd || Sender == ContactsAddNewVT) height = row + ScaleByDPI(4) + 1;
        else height = 2 * row + 1 + (IsFirstVisibleRow(Sender, Node) ? 2 : 0);
    } else {
        height = row;
        // In the table the focused list's current row grows to 38 scaled pixels while the photo
        // column shows. ContactsVTAfterItemPaint repeats this condition to place the row lines, so
        // the two must change together.
        if (Sender == ContactsVT && Sender->hasFocus() && Sender->currentIndex().row() == Node.row() &&
            PhotoColumnVisible())
            height = ScaleByDPI(38);
        // The quick-add row is taller than a contact's: with a row height of 24 at normal scaling
        // it takes 24 + 4 + 1 = 29 pixels, before the extra of a first visible row.
        if (quickAdd) height += ScaleByDPI(4) + 1;
    }
    if (IsFirstVisibleRow(Sender, Node)) height += 2;
    return height;
}

int TContactsForm::ContactsVTGetNodeWidth(const QTreeView* Sender, const QModelIndex& Node) {
    const TContactsModel* model = ContPaintModel(Sender);
    if (!model) return 20;
    // A card spans the whole view, so its width comes from the viewport and not from its text.
    if (model->Fields().empty()) return std::max(0, Sender->viewport()->width() - 8);
    const qint32 field = model->FieldOf(Node.column());
    TContact* contact = Node.isValid() ? model->ContactAt(Node.row()) : nullptr;
    // These columns hold glyphs or nothing to measure, so they get a fixed 20 pixels, as does a
    // row without a contact.
    if (!contact || field == 0 || field == 91 || field == 92 || field == 97) return 20;
    // The 6 extra pixels cover the insets of 4 on the left and 1 on the right that
    // ContactsVTDrawNode gives the cell's text.
    return Sender->fontMetrics().horizontalAdvance(ContactsCellText(*contact, field)) + 6;
}

// Tells whether the search words should be marked in a field. FindField 0 means every field and a
// positive value one field id. A negative value points into the search menu at position 2 - field,
// so -1 is the action at index 3, whose HelpContext property holds the field id. A position beyond
// the menu marks nothing.
bool TContactsForm::HighlightsField(qint32 idField) const {
    const int field = Settings::Contacts::FindField;
    if (field == 0) return true;
    if (field > 0) return field == idField;
    const QList<QAction*> items = FindFieldsPM->actions();
    const int position = 2 - field;
    return position >= 0 && position < items.size() && items[position]->property("HelpContext").toInt() == idField;
}

// ---- Cell background -----------------------------------------------------------------------

bool TContactsForm::ContactsVTBeforeCellPaint(const QTreeView* Sender, QPainter& Canvas,
                                              const QStyleOptionViewItem& Option, const QModelIndex& Node) {
    const TContactsModel* model = ContPaintModel(Sender);
    if (!model) return false;
    const int mark = model->MarkAt(Node.row());
    const bool people = model->Fields().empty();
    int first, last;
    ContPaintColumns(Sender, first, last);
    // In the table the quick-add row is painted from its first visible column alone. False tells
    // ContactsVTDrawNode to leave the cell untouched.
    if (mark == nmContQuickAdd && !people && Node.column() != first) return false;
    const bool firstRow = IsFirstVisibleRow(Sender, Node);
    QRect band = Option.rect;
    if (people) {
        // True without painting: the card layout gives marked rows no card background, and
        // ContactsVTDrawNode stops at the quick-add mark by itself.
        if (mark != 0) return true;
        // Insets the card so that a gap stays between neighbours, with 2 more pixels at the top of
        // the first visible row.
        band.adjust(3, 1 + (firstRow ? 2 : 0), -4, -2);
    } else {
        const int height = (PhotoColumnVisible() ? ScaleByDPI(38) : ContPaintListRow()) + (firstRow ? 2 : 0);
        // The cell may be lower than the wanted band, so the smaller height counts and the
        // background never reaches into the next row.
        band.setHeight(std::min(band.height(), height));
    }
    if (mark != 0) {
        // Marked rows get the plain base colour and skip the shared background painter, so neither
        // hover nor selection shows on them.
        Canvas.fillRect(band, Option.palette.color(QPalette::Base));
        return true;
    }
    QStyle::State state = Option.state;
    // The hover test compares rows, not cells, so the whole row lights up when the mouse is over
    // any one of its columns.
    if (const auto* tree = dynamic_cast<const TContactsTreeView*>(Sender); tree && tree->HotNode.isValid() &&
                                                                         tree->HotNode.row() == Node.row())
        state |= QStyle::State_MouseOver;
    // Column -1 stands for the card as a whole, since people rows have no cells of their own.
    // Alternating row colours are used in the table alone.
    PaintTreeCellBackground(Sender, Canvas, Node, people ? -1 : Node.column(), band,
                            !people && ContPaintOption(Settings::Options::ShowAlternateLines.Get()), clNone, people,
                            people, true, state);
    return true;
}

// ---- Cell content -----------------------------------------------------------------------------

QRect TContactsForm::TableTextRect(const QTreeView* Sender, const QRect& Cell, const QModelIndex& Node) const {
    int first, last;
    ContPaintColumns(Sender, first, last);
    // The order matters: the offsets move the top first and the height is cut last. A 40 pixel
    // cell in the first visible row with the photo column shown starts 2 + 5 = 7 pixels lower,
    // which leaves 33, and is then cut to a row height of 24. The outer columns lose 3 more pixels
    // at the outer edge.
    QRect text = Cell;
    if (IsFirstVisibleRow(Sender, Node)) text.setTop(text.top() + 2);
    if (PhotoColumnVisible()) text.setTop(text.top() + 5);
    if (Node.column() == first) text.setLeft(text.left() + 3);
    if (Node.column() == last) text.setRight(text.right() - 3);
    // Only the row's first band carries text.
    text.setHeight(std::min(text.height(), ContPaintListRow()));
    return text;
}

void TContactsForm::ContactsVTDrawNode(const QTreeView* Sender, QPainter& Canvas, const QStyleOptionViewItem& Option,
                                       const QModelIndex& Node) {
    const TContactsModel* model = ContPaintModel(Sender);
    if (!model || !Node.isValid()) return;
    // The background comes first because everything below is drawn over it; false means this cell
    // has nothing to show.
    if (!ContactsVTBeforeCellPaint(Sender, Canvas, Option, Node)) return;
    TContact* contact = model->ContactAt(Node.row());
    const int mark = model->MarkAt(Node.row());
    if (!contact || mark == nmContQuickAdd) return;
    const auto* tree = dynamic_cast<const TContactsTreeView*>(Sender);
    const bool hot = tree && tree->HotNode.isValid() && tree->HotNode.row() == Node.row() && mark == 0;
    // A drag in either list counts, since contacts can be over one list while the drag began in
    // the other. While it lasts, the hover star of contacts that are no favourites is left out.
    const bool dragging = ContactsVT->IsDragging() || GroupsVT->IsDragging();
    const bool focused = Sender->hasFocus();
    const QString find = FindCB->text();
    // Row coordinates: relative to the row's own rectangle.
    const QPoint rowOrigin(-Sender->header()->offset(), Option.rect.top());
    Canvas.setFont(Option.font);

    if (model->Fields().empty()) {
        // ---- People layout: a card ----
        const bool selected = Sender->selectionModel() && Sender->selectionModel()->isRowSelected(Node.row(), {});
        // The highlight text colour applies only while the list has the focus; a selected card in
        // an unfocused list keeps the normal text colour.
        const QColor text = Option.palette.color(selected && focused ? QPalette::HighlightedText : QPalette::Text);
        const bool firstRow = IsFirstVisibleRow(Sender, Node);
        QRect r = Option.rect;
        if (firstRow) r.setTop(r.top() + 3);
        // The same insets as in PeopleNameRect, which works out its place from the cell again.
        // Changing them in one place alone would shift the name against the picture.
        r.adjust(10, 4, -10, -4);
        Canvas.setPen(text);
        // Avatar.
        const int side = std::max(0, std::min(r.height() - 8, ScaleByDPI(32)));
        const QRect avatar(r.left(), r.top() + (r.height() - side) / 2, side, side);
        DrawAva(contact, Canvas, avatar, false, FContView.get());
        // Star.
        const QSize glyph = ContPaintGlyphSize(TMainImageList::TableIL);
        // The star sits across the picture's upper right corner and sticks out 6 scaled pixels to
        // the right and to the top.
        const QRect star(avatar.right() + 1 - glyph.width() + ScaleByDPI(6), avatar.top() - ScaleByDPI(6),
                         glyph.width(), glyph.height());
        if (contact->Favorite()) ContPaintGlyph(Canvas, TMainImageList::TableIL, 40, star.left(), star.top(), star.height());
        else if (hot && !dragging)
            ContPaintGlyph(Canvas, TMainImageList::TableIL, 32, star.left(), star.top(), star.height());
        // Only the hovered row records its star's rectangle, because there is a single
        // FFavIconRect for the whole list.
        if (hot) FFavIconRect = star.translated(-rowOrigin);
        // Name.
        const QString name = GetDisplayName(contact);
        const QString second = PeopleSecondLine(*contact);
        const QRect nameRect = PeopleNameRect(Sender, Option.rect, Node, *contact);
        QFont nameFont = Option.font;
        nameFont.setPointSizeF(nameFont.pointSizeF() + 1);
        Canvas.setFont(nameFont);
        Canvas.setPen(text);
        DrawHighlightedTagText(Canvas, name, nameRect, ContPaintLine, find);
        const bool chips = !ContPaintOption(Settings::Options::HideTags.Get()) && !contact->GetTags().isEmpty();
        const int clientRight = Sender->viewport()->width() - ScaleByDPI(10);
        if (chips && !name.isEmpty()) {
            // DT_CALCRECT makes this call measure instead of draw. It must run while the larger
            // name font is still set, or the chips would start at the wrong place.
            const int width = DrawTagText(Canvas, name, nameRect, ContPaintLine | DT_CALCRECT);
            const int left = nameRect.left() + width + ScaleByDPI(10);
            // A name that reaches the right edge leaves no room, and the chips are left out
            // instead of getting a rectangle of negative width.
            if (clientRight > left)
                DrawTagChips(Canvas, QRect(left, nameRect.top(), clientRight - left, nameRect.height()),
                             contact->GetTags(), false, find, false, false);
        }
        // Second line.
        Canvas.setFont(Option.font);
        QRect secondRect;
        if (!name.isEmpty())
            secondRect = QRect(nameRect.left(), nameRect.top() + ContPaintListRow() - 4, nameRect.width(), ContPaintListRow());
        else
            secondRect = QRect(nameRect.left(), nameRect.top() + 2, nameRect.width(),
                               std::max(0, Option.rect.bottom() - ScaleByDPI(6) - nameRect.top() - 2));
        // The second line is grey to stand back from the name, except on a selected card with the
        // focus, where grey would be hard to read on the highlight.
        Canvas.setPen(selected && focused ? text : (IsDarkTheme() ? QColor(153, 153, 153) : QColor(97, 97, 97)));
        int secondWidth = 0;
        if (!second.isEmpty()) {
            DrawHighlightedTagText(Canvas, second, secondRect, ContPaintLine, find);
            secondWidth = DrawTagText(Canvas, second, secondRect, ContPaintLine | DT_CALCRECT);
        }
        // Without a name the chips move to the second line. When that is empty too, secondWidth is
        // 0 and they start at its left edge without a gap.
        if (chips && name.isEmpty()) {
            const int left = secondRect.left() + (secondWidth > 0 ? secondWidth + ScaleByDPI(10) : 0);
            if (clientRight > left)
                DrawTagChips(Canvas, QRect(left, secondRect.top(), clientRight - left, secondRect.height()),
                             contact->GetTags(), false, find, false, false);
        }
        return;
    }

    // ---- Table layout: one cell ----
    const qint32 field = model->FieldOf(Node.column());
    const QRect textRect = TableTextRect(Sender, Option.rect, Node);
    const bool highlighted = focused && IsNodeHighlighted(Sender, Node, Node.column());
    // Only ids below 90 are looked up as contact fields; the other columns are handled by id
    // further down. 255 marks a column without a definition, so it matches no kind tested later.
    const TContactField* definition = field < 90 ? FContView->Contacts().Fields().FindField(field) : nullptr;
    const int kind = definition ? int(definition->GetFieldType()) : 255;
    QString value = field == 95 ? contact->GetFieldByID(95) : contact->GetFieldByIDHTML(field);
    // Line breaks become spaces because the cell draws a single line.
    if (field == 99) value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const QString plain = field < 90 ? contact->GetFieldByID(field).trimmed() : QString();
    // A link needs the whole trimmed value to be an address; text that merely contains one stays
    // plain. The plain value is tested, since the HTML form may carry markup. The link colour also
    // wins over the highlight text colour.
    const bool link = !plain.isEmpty() && (IsPlainEmail(plain) || IsURL(plain, false));
    QFont font = Option.font;
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(link);
    Canvas.setFont(font);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(link ? ContPaintLinkColor(Option.palette)
                       : Option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    const int glyphX = textRect.left() + 4;
    const int glyphHeight = ContPaintListRow();
    switch (field) {
    case 91: {
        // Contacts stand in no tree: no contact has children to look for
        // among every contact of the list.
        const int image = GetAccessImageIndex(*contact, !IsHierarchicalKind(contact->ItemType()));
        if (image >= 0) ContPaintGlyph(Canvas, TMainImageList::TableIL, image, glyphX, textRect.top(), glyphHeight);
        // The reader names are fetched and drawn only in a column wide enough to hold more than
        // the glyph. They start further right when a glyph precedes them.
        if (textRect.width() > ContPaintGlyphSize(TMainImageList::TableIL).height() + ScaleByDPI(10)) {
            const QString readers = GetCachedCellText(117, *contact);
            if (!readers.isEmpty())
                DrawEscapedHighlightText(Canvas, readers,
                                         textRect.adjusted(image >= 0 ? ScaleByDPI(25) : ScaleByDPI(6), 0, 0, 0),
                                         ContPaintLine, QString());
        }
        return;
    }
    case 97: {
        // In the table the whole cell answers as the star's place, not just the glyph, and again
        // only for the hovered row.
        if (hot) FFavIconRect = Option.rect.translated(-rowOrigin);
        if (contact->Favorite()) ContPaintGlyph(Canvas, TMainImageList::TableIL, 40, glyphX, textRect.top(), glyphHeight);
        else if (hot && !dragging)
            ContPaintGlyph(Canvas, TMainImageList::TableIL, 32, glyphX, textRect.top(), glyphHeight);
        return;
    }
    case 92:
        if (!contact->GetAttachmentNames().isEmpty())
            ContPaintGlyph(Canvas, TMainImageList::TableIL, 33, glyphX, textRect.top(), glyphHeight);
        return;
    case 98: return; // the photo column is drawn after the row
    default: break;
    }
    if (kind == ftCheckBox) {
        // Any text at all counts as checked, so an empty value shows image 0 and everything else
        // image 1. This has to come before the exit on an empty value, or unchecked boxes would
        // vanish.
        ContPaintGlyph(Canvas, TMainImageList::CheckBoxIL, value.isEmpty() ? 0 : 1, glyphX, textRect.top(), glyphHeight);
        return;
    }
    if (value.isEmpty()) return;
    QRect area = textRect.adjusted(4, 0, -1, 0);
    const QString words = HighlightsField(field) ? find : QString();
    if (field == 95) {
        area.translate(0, -ScaleByDPI(1));
        if (ContPaintOption(Settings::Options::HideTags.Get()))
            DrawEscapedHighlightText(Canvas, value, area, ContPaintLine, words);
        else
            DrawTagChips(Canvas, area, value, false, words, false, false);
    } else if (kind == ftText || kind == ftInternet) {
        // Centres by hand: a 24 pixel area with a text height of 16 moves down by 4. The flags in
        // the call below therefore leave out DT_VCENTER, which would centre the text a second
        // time.
        area.setTop(area.top() + (area.height() - ContPaintTextHeight(Canvas.fontMetrics())) / 2);
        DrawHighlightedTagText(Canvas, value, area, DT_SINGLELINE | DT_END_ELLIPSIS, words);
    } else {
        DrawEscapedHighlightText(Canvas, ContactsCellText(*contact, field), area, ContPaintLine, words);
    }
}

QRect TContactsForm::PeopleNameRect(const QTreeView* Sender, const QRect& Cell, const QModelIndex& Node,
                                    TContact& Contact) const {
    const bool firstRow = IsFirstVisibleRow(Sender, Node);
    QRect r = Cell;
    if (firstRow) r.setTop(r.top() + 3);
    r.adjust(10, 4, -10, -4);
    // Reserves the full 32 pixel picture and its gap even when the picture is drawn smaller, so
    // that names line up down the list. At normal scaling the name starts 10 + 32 + 10 + 3 = 55
    // pixels from the cell's left.
    const int left = r.left() + ScaleByDPI(32) + ScaleByDPI(10) + 3;
    const int top = Cell.top() + (firstRow ? 5 : 2);
    const bool second = !const_cast<TContactsForm*>(this)->PeopleSecondLine(Contact).isEmpty();
    // With a second line the name gets one row height. Without one it gets nearly the whole card,
    // and the vertical centring then puts it in the middle.
    const int bottom = second ? top + ContPaintListRow() : Cell.bottom() - ScaleByDPI(3);
    // QRect counts its bottom edge as inside, hence the - 1; the lower limit keeps at least one
    // pixel of height in a very low cell.
    return QRect(QPoint(left, top), QPoint(r.right(), std::max(top, bottom - 1)));
}

QString TContactsForm::PeopleSecondLine(TContact& Contact) {
    // The sort field's sign is dropped, as only the field itself matters here.
    const int sort = std::abs(FContView->SortField());
    const QString name = GetDisplayName(&Contact);
    if (sort == 1 || sort == 2) {
        // When sorted by field 1 or 2 the line is the first of these that has text: e-mail, phone,
        // field 21. Field 21 is passed over when it equals the name, which would show the same
        // words twice.
        QString text = Contact.GetFirstEMail();
        if (text.isEmpty()) text = Contact.GetFirstPhone();
        if (text.isEmpty() && Contact.GetFieldByIDHTML(21) != name) text = Contact.GetFieldByIDHTML(21);
        return text.trimmed();
    }
    if (sort == 0) return {};
    const QString text = FContView->GetFieldText(Contact, sort, false).trimmed();
    // Other sort orders show the value the list is sorted by, so the order can be followed by eye.
    // A value equal to the name gives an empty line, and PeopleNameRect then lets the name fill
    // the card.
    return text == name ? QString() : text;
}

// ---- Row lines, focus, photo column ---------------------------------------------------------

void TContactsForm::ContactsVTAfterItemPaint(const QTreeView* Sender, QPainter& Canvas, const QRect& Row,
                                             const QModelIndex& Node) {
    const TContactsModel* model = ContPaintModel(Sender);
    if (!model || !Node.isValid()) return;
    const bool firstRow = IsFirstVisibleRow(Sender, Node);
    const int mark = model->MarkAt(Node.row());
    const int clientWidth = Sender->viewport()->width();
    if (model->Fields().empty()) {
        if (mark != 0) return;
        if (ContPaintOption(Settings::Options::ShowGridLines.Get()))
            Canvas.fillRect(QRect(3, Row.bottom() - 1, std::max(0, clientWidth - 7), 1),
                            ToQColor(TColor(Settings::Options::GridLinesColor.Get())));
        if (Sender->hasFocus() && Sender->currentIndex().isValid() && Sender->currentIndex().row() == Node.row()) {
            const QRect focus(QPoint(Row.left() + 3, Row.top() + (firstRow ? 4 : 1)),
                              QPoint(clientWidth - 4, Row.bottom() - 2));
            // A solid frame in the base colour goes under the dotted one, so that the gaps between
            // the dots look the same whatever the card's background is.
            const QColor window = Sender->palette().color(QPalette::Base);
            Canvas.fillRect(QRect(focus.left(), focus.top(), focus.width(), 1), window);
            Canvas.fillRect(QRect(focus.left(), focus.bottom(), focus.width(), 1), window);
            Canvas.fillRect(QRect(focus.left(), focus.top(), 1, focus.height()), window);
            Canvas.fillRect(QRect(focus.right(), focus.top(), 1, focus.height()), window);
            QPen pen(Sender->palette().color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            Canvas.setPen(pen);
            Canvas.setBrush(Qt::NoBrush);
            // drawRect with a one pixel pen reaches one pixel past the rectangle's width and
            // height, so it is made smaller to land on the frame filled above.
            Canvas.drawRect(focus.adjusted(0, 0, -1, -1));
        }
        return;
    }
    const bool photo = PhotoColumnVisible();
    const bool tall = Sender == ContactsVT && Sender->hasFocus() && Sender->currentIndex().row() == Node.row() && photo;
    QRect rowRect = Row;
    // Rebuilds the row's real height from the rule used for measuring. A first visible row at 100
    // with 24 pixels ends at 100 + 24 + 2 - 1 = 125, as the bottom edge belongs to the rectangle.
    rowRect.setBottom(Row.top() + (tall ? ScaleByDPI(38) : ContPaintListRow()) + (firstRow ? 2 : 0) - 1);
    PaintTreeRowLines(Sender, Canvas, Node, rowRect, ContPaintOption(Settings::Options::ShowGridLines.Get()),
                      ContPaintOption(Settings::Options::ShowVertGridLines.Get()), false, false);
    if (!photo || mark != 0) return;
    TContact* contact = model->ContactAt(Node.row());
    if (!contact) return;
    const int side = ScaleByDPI(30);
    const int top = Row.top() + (firstRow ? 4 : 2);
    int first, last;
    ContPaintColumns(Sender, first, last);
    const QHeaderView* header = Sender->header();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->FieldOf(c) != 98 || Sender->isColumnHidden(c)) continue;
        // The header's own position already takes scrolling and moved columns into account. The
        // first visible column gets 6 more pixels on the left.
        const int x = header->sectionViewportPosition(c) + (c == first ? 11 : 5);
        const QImage thumb = GetContactThumbnail(*contact, side);
        if (thumb.isNull()) Canvas.drawImage(x, top, ContPaintPlaceholder(side, 0));
        else DrawMaskedThumbnail(Canvas, x, top, thumb);
    }
}

QImage TContactsForm::GetContactThumbnail(TContact& Contact, int Size) {
    // The size is part of the key, so contact 57 at 30 pixels is stored as "57_30" and another
    // scaling gets its own entry. The stamp beside it makes an entry useless once the contact has
    // changed.
    const QString key = QString::number(Contact.idItem()) + u'_' + QString::number(Size);
    if (TContThumb* entry = FThumbs->Find(key); entry && entry->Stamp == Contact.LastChanged()) return entry->Bmp;
    if (!Contact.HasPicture() || Size <= 0) return {};
    QImage photo;
    // This runs during painting, so a picture that cannot be read falls back to the placeholder
    // instead of letting the exception leave the paint event.
    try {
        TPicture* picture = Contact.GetPicture();
        if (picture && picture->HasGraphic()) photo = picture->Image();
    } catch (const std::exception&) {
        return {};
    }
    if (photo.isNull() || photo.width() == 0 || photo.height() == 0) return {};
    // The shorter side fills the square; the longer one is cut in the middle.
    const double factor = photo.width() > photo.height() ? double(Size) / photo.height() : double(Size) / photo.width();
    const QImage scaled =
        photo.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(std::max(1, qRound(photo.width() * factor)), std::max(1, qRound(photo.height() * factor)),
                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage thumb(Size, Size, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is copied into the cache entry.
        QPainter p(&thumb);
        if (scaled.width() > scaled.height()) p.drawImage(Size / 2 - scaled.width() / 2, 0, scaled);
        else p.drawImage(0, Size / 2 - scaled.height() / 2, scaled);
    }
    auto entry = std::make_unique<TContThumb>();
    entry->Bmp = thumb;
    entry->Stamp = Contact.LastChanged();
    FThumbs->Add(key, std::move(entry));
    return thumb;
}

void TContactsForm::DrawMaskedThumbnail(QPainter& Canvas, int X, int Y, const QImage& Thumb) {
    const int w = Thumb.width();
    if (w <= 0) return;
    // The mask is kept between calls and rebuilt only when the thumbnail's width changes, for
    // instance after a change of scaling.
    if (FThumbMask.isNull() || FThumbMask.width() != w) FThumbMask = ContPaintPlaceholder(w, 1);
    // White mask pixels keep the row, black ones show the photo: the photo's
    // alpha is 255 less the mask's red, so the row itself is never read.
    QImage work = Thumb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < work.height() && y < FThumbMask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(FThumbMask.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Mask red 0 keeps the photo's alpha and 255 makes the pixel transparent. An edge
            // pixel with red 55 over an opaque photo gives (255 - 55) * 255 / 255 = 200.
            const int alpha = (255 - qRed(mask[x])) * qAlpha(line[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    Canvas.drawImage(X, Y, work);
}

// ---- Empty result and header ----------------------------------------------------------------

void TContactsForm::ContactsVTAfterPaint(QPainter& Canvas) {
    const QString find = FindCB->text().trimmed();
    // The text appears only for a search that found nothing; a list that is empty without search
    // words stays blank.
    if (find.isEmpty() || GetListContactCount() > 0) return;
    Canvas.save();
    Canvas.setFont(ContactsVT->font());
    Canvas.setPen(ToQColor(clGrayText));
    Canvas.setBrush(Qt::NoBrush);
    const QRect client = ContactsVT->viewport()->rect();
    // The strip sits over the list's top.
    const int strip = ContactsAddNewVT->isVisible() ? ContactsAddNewVT->height() : 0;
    // The text area is moved down by the strip's height, since the strip would otherwise cover its
    // first lines.
    const QRect area = QRect(QPoint(ScaleByDPI(10), ScaleByDPI(20)), QPoint(client.width() - ScaleByDPI(10), client.height()))
                           .translated(0, strip);
    Canvas.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                    GetLangStr(8840).replace(QStringLiteral("%s"), FindCB->text()));
    Canvas.restore();
}

bool TContactsForm::ContactsVTHeaderDrawQueryElements(int /*Column*/) const {
    return FFilters != nullptr;
}

// PaintRect goes in as the header cell and comes back 20 scaled pixels narrower, which keeps the
// caption from running under the funnel. Without filters it stays as it was.
void TContactsForm::ContactsVTAdvancedHeaderDraw(QPainter& Canvas, QRect& PaintRect, int Column) {
    if (!FFilters) return;
    const qint32 field = FContactsModel->FieldOf(Column);
    bool set = false;
    // The equals sign belongs to the prefix, so that field 2 is not taken as filtered by a line
    // that starts with "21=".
    const QString prefix = QString::number(field) + u'=';
    for (const QString& line : *FFilters)
        if (line.startsWith(prefix)) {
            set = true;
            break;
        }
    // The filter mark: a funnel, filled while a filter is set on the column.
    const int size = ScaleByDPI(12);
    // The mark is 12 wide and starts 17 from the right edge, which leaves 5 free beside it. In a
    // cell whose right edge is 99 it covers 83 to 94 at normal scaling.
    const QRect button(PaintRect.right() + 1 - ScaleByDPI(17), 3, size, size);
    QPainterPath funnel;
    funnel.moveTo(button.left(), button.top() + 1);
    funnel.lineTo(button.right(), button.top() + 1);
    funnel.lineTo(button.left() + size * 0.6, button.top() + size * 0.5);
    funnel.lineTo(button.left() + size * 0.6, button.bottom());
    funnel.lineTo(button.left() + size * 0.4, button.bottom() - 2);
    funnel.lineTo(button.left() + size * 0.4, button.top() + size * 0.5);
    funnel.closeSubpath();
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    const QColor colour = IsDarkTheme() ? QColor(0xCC, 0xCC, 0xCC) : QColor(0x60, 0x60, 0x60);
    Canvas.setPen(QPen(colour, 1));
    Canvas.setBrush(set ? QBrush(ToQColor(clHighlight)) : QBrush(Qt::NoBrush));
    Canvas.drawPath(funnel);
    Canvas.restore();
    PaintRect.setRight(PaintRect.right() - ScaleByDPI(20));
}
