/*
 * Shows the folder tree: a delegate paints each row from the model's captions, counts and kinds,
 * and a QTreeView subclass handles keys, scrolling and drags. Before a paint the tree measures the
 * widest total and hands it to the delegate, so the count columns of the rows line up. sizeHint,
 * ContentRect and PaintSeparator share one set of extra heights and have to be changed together.
 * During a drag the tree remembers the node and the position under the pointer, for the highlight
 * and the timed scrolling, while callbacks decide whether a drop is allowed and carry it out.
 */
#include "mail/window/MailFoldersTree.h"

#include "core/items/NoteIcon.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/window/MailFoldersModel.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// Folder picture slots.
enum : int {
    // The values double as positions in the list built by MailFolderImages, which runs from 0 to
    // fiArchive. A new slot needs the next free number, and that loop's end has to move with it.
    fiInbox = 0,
    fiOutbox = 1,
    fiSent = 2,
    fiDeleted = 3,
    fiDrafts = 4,
    fiFolder = 5,
    fiDeletedEmpty = 6,
    fiAccount = 7,
    fiIMAPAccount = 8,
    fiTemplates = 9,
    fiSpam = 10,
    fiPseudoAccount = 11,
    fiArchive = 12,
};

// Gives -1 for nodes without a folder. A folder with a role of its own gets that role's picture;
// an ordinary one takes its parent's, so a folder two levels below Sent still gets slot 2.
int FolderSlot(const TMailFoldersModel& Model, const QModelIndex& Index, int Depth = 0) {
    const TMailFolder* folder = Model.FolderOf(Index);
    if (!folder) return -1;
    switch (folder->GetFolderType()) {
    case mftInbox: return fiInbox;
    case mftOutbox: return fiOutbox;
    case mftSentItems: return fiSent;
    case mftDeletedItems:
        // Subfolders count as content: Deleted Items without messages but with a child folder gets
        // the full picture.
        return folder->TotalCount() > 0 || Model.rowCount(Index) > 0 ? fiDeleted : fiDeletedEmpty;
    case mftDrafts: return fiDrafts;
    case mftTemplates: return fiTemplates;
    case mftSpam: return fiSpam;
    case mftArchive: return fiArchive;
    default: break;
    }
    // An ordinary folder below another folder looks like its parent,
    // except below Deleted Items.
    const QModelIndex parent = Index.parent();
    const TMailFolder* above = Model.FolderOf(parent);
    // Reached when the parent is an account or a heading, which hold no folder. The depth test
    // also ends the recursion on very deep nesting.
    if (!above || Depth > 64) return fiFolder;
    // A folder deeper down ends here as well, since the climb stops at the ancestor that lies
    // directly below Deleted Items.
    if (above->GetFolderType() == mftDeletedItems) return fiFolder;
    return FolderSlot(Model, parent, Depth + 1);
}

// A simple drawn picture per slot: a folder shape with a mark of its role.
QImage DrawFolderImage(int Slot) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(0x5B, 0x7D, 0xA8);
    p.setPen(QPen(body, 1.2));
    if (Slot == fiAccount || Slot == fiIMAPAccount || Slot == fiPseudoAccount) {
        p.setBrush(Slot == fiPseudoAccount ? QColor(0xD6, 0xE4, 0xF2) : QColor(0xE8, 0xEE, 0xF5));
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 1.5, 1.5);
        p.drawLine(QPointF(2, 4), QPointF(8, 9));
        p.drawLine(QPointF(14, 4), QPointF(8, 9));
        if (Slot == fiIMAPAccount) p.drawEllipse(QPointF(12.5, 12.5), 2, 2);
        return image;
    }
    // The empty state is drawn as an outline without a fill; the cross on it is the same for both.
    p.setBrush(Slot == fiDeletedEmpty ? Qt::NoBrush : QBrush(QColor(0xDD, 0xE7, 0xF3)));
    QPainterPath shape;
    shape.moveTo(1.5, 4.5);
    shape.lineTo(6, 4.5);
    shape.lineTo(7.5, 3);
    shape.lineTo(14.5, 3);
    shape.lineTo(14.5, 13.5);
    shape.lineTo(1.5, 13.5);
    shape.closeSubpath();
    p.drawPath(shape);
    p.setPen(QPen(body, 1.4));
    switch (Slot) {
    case fiInbox: p.drawLine(QPointF(8, 6), QPointF(8, 11)); p.drawLine(QPointF(5.5, 9), QPointF(8, 11.5)); p.drawLine(QPointF(10.5, 9), QPointF(8, 11.5)); break;
    case fiOutbox:
    case fiSent: p.drawLine(QPointF(8, 11.5), QPointF(8, 6)); p.drawLine(QPointF(5.5, 8.5), QPointF(8, 6)); p.drawLine(QPointF(10.5, 8.5), QPointF(8, 6)); break;
    case fiDeleted:
    case fiDeletedEmpty: p.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 11.5)); p.drawLine(QPointF(10.5, 6.5), QPointF(5.5, 11.5)); break;
    case fiDrafts:
    case fiTemplates: p.drawLine(QPointF(5, 11.5), QPointF(11, 6.5)); break;
    case fiSpam: p.drawEllipse(QPointF(8, 9), 2.5, 2.5); break;
    case fiArchive: p.drawRect(QRectF(5, 7, 6, 4)); break;
    default: break;
    }
    return image;
}

// Chooses the badge colour in paint: a fixed blue in the light theme, the palette's highlight
// colour in the dark one.
bool SystemStyle() {
    return !IsDarkTheme();
}

} // namespace

// Picks the picture in order of precedence: none for headings, invalid indexes or hidden icons,
// then a custom icon, then one by account or folder type. The result holds either a note icon or a
// slot, and paint tests the note icon first.
TFolderNodeImage FolderNodeImage(const TMailFoldersModel& Model, const QModelIndex& Index, bool HideIcons) {
    TFolderNodeImage image;
    const int kind = TMailFoldersModel::Kind(Index);
    if (HideIcons || IsFolderHeadingKind(kind) || kind < 0) return image;
    const TMailFolder* folder = Model.FolderOf(Index);
    const TMailAccount* account = Model.AccountOf(Index);
    // A folder without a custom icon does not take over its account's: the account is asked only
    // when the node has no folder.
    const qint32 custom = folder ? folder->GetIconIndex() : account ? account->GetIconIndex() : -1;
    if (custom != -1) {
        image.NoteIcon = custom;
        return image;
    }
    if (!folder) {
        if (!account) return image;
        const qint64 id = account->GetidAccount();
        image.Slot = id == 2 || id == 3 ? fiPseudoAccount : account->GetInProtocol() == 1 ? fiIMAPAccount : fiAccount;
        return image;
    }
    image.Slot = FolderSlot(Model, Index);
    return image;
}

const TImageList& MailFolderImages() {
    // Built on the first call and kept until the program ends. Pictures are added in slot order,
    // which makes the slot number the picture's index.
    static TImageList* images = [] {
        auto* list = new TImageList(nullptr, QStringLiteral("MailFolderImages"));
        for (int slot = 0; slot <= fiArchive; ++slot) list->Add(DrawFolderImage(slot));
        return list;
    }();
    return *images;
}

// ---- Painting ----

TMailFoldersDelegate::TMailFoldersDelegate(TMailFoldersModel& Model, QTreeView& Tree)
    : QStyledItemDelegate(&Tree), FModel(Model), FTree(Tree) {}

// MeasureTotals uses this font too; if the two differed, the total column would not fit the text
// drawn in it.
QFont TMailFoldersDelegate::CountFont() const {
    QFont font = FTree.font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    // Two points below the layout's font size, 9 giving 7, and at least 1, because Qt rejects
    // point sizes of 0 or less.
    font.setPointSize(std::max(1, int(Settings::Layout::FontSize) - 2));
    return font;
}

QFont TMailFoldersDelegate::CaptionFont(const QModelIndex& Index) const {
    QFont font = FTree.font();
    if (FModel.CaptionBold(Index)) {
        // Segoe UI gets its semibold weight; other families get the ordinary bold.
        if (font.family() == QLatin1String("Segoe UI")) font.setWeight(QFont::DemiBold);
        else font.setBold(true);
    }
    if (TMailFoldersModel::Kind(Index) == fnkFavHeading) {
        // A font set in pixels reports a point size of -1, so 9 stands in for it.
        const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
        font.setPointSizeF(size + ScaleByDPI(1));
    }
    return font;
}

// Later rules override earlier ones: the item's own colour or the palette's text colour, then the
// highlight colour, then grey for folders with sync type 0, even when selected. The new-mail
// colour applies only to a row that is not highlighted and has no colour of its own.
QColor TMailFoldersDelegate::CaptionColor(const QModelIndex& Index, bool Selected, bool DropTarget) const {
    const TMailFolder* folder = FModel.FolderOf(Index);
    const TMailAccount* account = FModel.AccountOf(Index);
    TColor own = clNone;
    if (folder) own = folder->GetTextColor();
    else if (account && TMailFoldersModel::Kind(Index) != fnkFavHeading) own = account->GetTextColor();
    const bool hasOwn = own != clNone && own != MailColorNone;
    QColor color = hasOwn ? ToQColor(own) : FTree.palette().color(QPalette::Text);
    // A selected row counts as highlighted only while the tree has the focus; a drop target does
    // so regardless.
    const bool highlighted = (Selected && FTree.hasFocus()) || DropTarget;
    if (highlighted) color = FTree.palette().color(QPalette::HighlightedText);
    else if (!hasOwn && FModel.HasNewMail(Index)) color = IsDarkTheme() ? QColor(0xF4, 0xDD, 0x99) : QColor(0x26, 0x8E, 0xCD);
    if (folder && folder->GetSyncType() == 0) color = QColor(0xC0, 0xC0, 0xC0);
    return color;
}

// Finds the part of the row that holds picture, text and counts, leaving out the extra space
// sizeHint adds. An ordinary row's content sits at the bottom: with a default height of 20, a
// 22-pixel row starting at 100 has its content at 102 to 121.
QRect TMailFoldersDelegate::ContentRect(const QModelIndex& Index, const QRect& Row) const {
    const int kind = TMailFoldersModel::Kind(Index);
    const bool bottom = FModel.Options().FavoritesBottom;
    if (kind == fnkFavHeading || FModel.IsAllInboxes(Index)) {
        QRect r = Row.adjusted(0, 3, 0, -3);
        if (kind == fnkFavHeading) {
            if (bottom) r.setTop(r.top() + ScaleByDPI(4));
            // Moves the heading left over the space QTreeView keeps for the expand arrow.
            r.translate(-FTree.indentation(), -ScaleByDPI(1));
        }
        return r;
    }
    // The + 1 is needed because QRect::bottom() is the last row of pixels inside the rectangle,
    // not the edge below it.
    QRect r(Row.left(), Row.bottom() + 1 - FDefaultHeight, Row.width(), FDefaultHeight);
    // This row is taller by the same amount, so the shift opens a gap under the text in which
    // PaintSeparator draws its line.
    if (Index == FModel.LastFavoriteBeforeAccounts()) r.translate(0, -ScaleByDPI(8));
    return r;
}

// Adds up the extras: with a default height of 20, a folder row is 20 high, an account root 22 and
// the all-inboxes entry 25. The width is a fixed 100, not measured, since paint shortens captions
// to the space there is.
QSize TMailFoldersDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    Q_UNUSED(Option);
    int height = FDefaultHeight;
    if (!Index.parent().isValid()) height += 2;
    const int kind = TMailFoldersModel::Kind(Index);
    if (kind == fnkFavHeading || FModel.IsAllInboxes(Index)) height += 3;
    if (kind == fnkFavHeading && FModel.Options().FavoritesBottom) height += ScaleByDPI(4);
    if (Index == FModel.LastFavoriteBeforeAccounts()) height += ScaleByDPI(8);
    return {100, height};
}

// Draws a line under the all-inboxes entry, under a favourites section at the top, or above one at
// the bottom. A row in none of these places leaves y at -1 and gets no line.
void TMailFoldersDelegate::PaintSeparator(QPainter& Painter, const QModelIndex& Index, const QRect& Row) const {
    const int width = FTree.viewport()->width();
    int y = -1;
    if (FModel.IsAllInboxes(Index)) y = Row.bottom();
    else if (Index == FModel.LastFavoriteBeforeAccounts()) y = Row.bottom() - ScaleByDPI(3);
    else if (TMailFoldersModel::Kind(Index) == fnkFavHeading && FModel.Options().FavoritesBottom)
        y = Row.top() + ScaleByDPI(4);
    if (y < 0) return;
    // Placed by the viewport and not by the row, so the line spans the tree whatever the node's
    // indentation.
    Painter.fillRect(QRect(3, y, std::max(0, width - 6), 1), ToQColor(Settings::Options::GridLinesColor));
}

// Paints the background first, then the picture from the left and the counts from the right; x and
// right close in on each other, and the caption gets what remains between them.
void TMailFoldersDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
    QPainter& p = *Painter;
    p.save();
    const int kind = TMailFoldersModel::Kind(Index);
    const bool selected = Option.state.testFlag(QStyle::State_Selected);
    // The cast requires that the delegate be created with a TMailFoldersTree, as that class's
    // constructor does.
    const bool dropTarget = Index == static_cast<const TMailFoldersTree&>(FTree).DropTarget();
    const QRect row = Option.rect;
    if (kind == fnkFavHeading) {
        // Never shows selection or hot tracking.
        p.fillRect(QRect(0, row.top(), FTree.viewport()->width(), row.height()),
                   FTree.palette().color(QPalette::Base));
    } else {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        // Cleared after initStyleOption has filled them in; otherwise the style would draw the
        // caption and icon under the ones painted below.
        opt.text.clear();
        opt.icon = QIcon();
        // Makes the style paint a drop target like a selected row, matching the highlight colour
        // CaptionColor gives its text.
        if (dropTarget) opt.state |= QStyle::State_Selected;
        const QWidget* widget = Option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, &p, widget);
    }
    const QRect content = ContentRect(Index, row);
    int x = content.left() + 2;
    const TFolderNodeImage image = FolderNodeImage(FModel, Index, Settings::Mail::HideFolderIcons);
    if (!image.None()) {
        const int y = content.top() + (content.height() - 16) / 2;
        if (image.NoteIcon >= 0) {
            // If the icon or the image list is not there, nothing is drawn, but the 20 pixels stay
            // reserved and the caption keeps its place.
            const int at = FNoteIcons ? FNoteIcons->GetImageListIndex(image.NoteIcon) : -1;
            if (FNoteImages && at >= 0) p.drawPixmap(x, y, FNoteImages->Pixmap(at));
        } else {
            const TMailFolder* folder = FModel.FolderOf(Index);
            const TMailAccount* account = FModel.AccountOf(Index);
            TColor own = folder ? folder->GetTextColor() : account ? account->GetTextColor() : clNone;
            // Both values mean "no colour of its own"; they are brought to the one passed on for
            // drawing.
            if (own == MailColorNone) own = clNone;
            DrawImageColored(p, &MailFolderImages(), image.Slot, x, y, own);
        }
        x += 20;
    }
    // The count text at the right: the badge, then the total column.
    int right = content.right() - 4;
    const TFolderCountParts parts = SplitFolderCountText(Index.data(FolderCountTextRole).toString());
    const QFont countFont = CountFont();
    const QFontMetrics countMetrics(countFont);
    p.setFont(countFont);
    // The column is kept free on rows without a total as well, so the badges stand in one line.
    // With right at 196 and a total width of 20, the total starts at 176 and the badge ends near
    // 161.
    if (FTotalWidth > 0) {
        const QRect totalRect(right - FTotalWidth, content.top(), FTotalWidth, content.height());
        if (!parts.Total.isEmpty()) {
            p.setPen(FTree.palette().color(QPalette::PlaceholderText));
            p.drawText(totalRect, Qt::AlignRight | Qt::AlignVCenter, parts.Total);
        }
        right -= FTotalWidth + 15;
    }
    if (!parts.Unread.isEmpty()) {
        // Five pixels of room on each side of the number. The corner radius below is half the
        // height, which rounds the ends fully.
        const int w = countMetrics.horizontalAdvance(parts.Unread) + 10;
        const int h = countMetrics.height() + 2;
        const QRect badge(right - w, content.top() + (content.height() - h) / 2, w, h);
        const QColor fill = SystemStyle() ? QColor(0x31, 0x9D, 0xD5) : FTree.palette().color(QPalette::Highlight);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(badge, h / 2.0, h / 2.0);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, parts.Unread);
        // The dot sits on the badge's upper left corner, so it appears only together with an
        // unread count.
        if (parts.NewMail) {
            p.setBrush(QColor(0xF5, 0xA6, 0x23));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(badge.left() - 2, badge.top() - 2, 6, 6));
        }
        right = badge.left() - 4;
    }
    // The caption.
    p.setFont(CaptionFont(Index));
    p.setPen(CaptionColor(Index, selected, dropTarget));
    // In a narrow tree the counts can reach past x; the width then stops at 0 instead of going
    // negative.
    const QRect textRect(x, content.top(), std::max(0, right - x), content.height());
    const QString caption = QFontMetrics(p.font()).elidedText(Index.data().toString(), Qt::ElideRight,
                                                              textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
    PaintSeparator(p, Index, row);
    p.restore();
}

// ---- The tree ----

TMailFoldersTree::TMailFoldersTree(QWidget* Parent)
    : QTreeView(Parent), FModel(new TMailFoldersModel(this)), FDelegate(new TMailFoldersDelegate(*FModel, *this)),
      FScrollTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("FoldersVT"));
    setModel(FModel);
    // The model needs the view to know which nodes are open, for its count texts and to apply the
    // expanded states after a build.
    FModel->SetView(this);
    setItemDelegate(FDelegate);
    setHeaderHidden(true);
    // Row heights differ by node, see sizeHint; with uniform heights Qt would use the first row's
    // height throughout.
    setUniformRowHeights(false);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(true);
    // A finished edit reaches the model's setData, which passes the text to OnNewText.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    FScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    FScrollTimer->setInterval(25);
    connect(FScrollTimer, &QTimer::timeout, this, [this] { ScrollTick(); });
}

// Replaces the tree's own timer with the given one. The previous timer is deleted, which also ends
// its connection, so a timer passed in must be on the heap and would itself be deleted by a later
// replacement. Null or the current timer changes nothing.
void TMailFoldersTree::SetScrollTimer(QTimer* Timer) {
    if (!Timer || Timer == FScrollTimer) return;
    delete FScrollTimer;
    FScrollTimer = Timer;
    FScrollTimer->stop();
    FScrollTimer->setInterval(25);
    connect(FScrollTimer, &QTimer::timeout, this, [this] { ScrollTick(); });
}

// Walks the whole model, closed branches included, so scrolling does not change the column's
// width. With totals "5" and "120" the width of "120" is used; without any total it is 0 and paint
// leaves the column out.
void TMailFoldersTree::MeasureTotals() {
    const QFontMetrics metrics(FDelegate->CountFont());
    int widest = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < FModel->rowCount(parent); ++r) {
            const QModelIndex node = FModel->index(r, 0, parent);
            if (TMailFoldersModel::Kind(node) != fnkFavHeading) {
                const QString total = SplitFolderCountText(node.data(FolderCountTextRole).toString()).Total;
                if (!total.isEmpty()) widest = std::max(widest, metrics.horizontalAdvance(total));
            }
            walk(node);
        }
    };
    walk(QModelIndex());
    FDelegate->SetTotalWidth(widest);
}

// Selects the starting node: the first favourite folder when the favourites lead the tree,
// otherwise the first node that is not a heading. Nothing happens in an empty tree.
void TMailFoldersTree::GoHome() {
    const TFolderTreeOptions& options = FModel->Options();
    QModelIndex target;
    const bool favoritesOnTop = FModel->FavoritesHeading().isValid() && !options.FavoritesBottom;
    // With the all-inboxes entry shown, that entry comes before the favourites and is the better
    // start, so the search below finds it as the first node.
    if (favoritesOnTop && !options.ShowAllInboxes) target = FModel->FirstFavoriteFolder();
    if (!target.isValid()) {
        // The first node that can take the focus.
        target = FModel->FirstNode();
        while (target.isValid() && IsFolderHeadingKind(TMailFoldersModel::Kind(target)))
            target = indexBelow(target);
    }
    if (!target.isValid()) return;
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void TMailFoldersTree::keyPressEvent(QKeyEvent* Event) {
    // Taken here only without modifiers, in place of QTreeView's own handling; with a modifier the
    // key goes on to the base class.
    if (VirtualKeyOfEvent(*Event) == 36 && Event->modifiers() == Qt::NoModifier) {
        GoHome();
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TMailFoldersTree::paintEvent(QPaintEvent* Event) {
    // Must come before the base class paints, as the delegate reads the width for each row.
    // Opening or closing a node changes its summed total, so the width is measured anew on each
    // paint.
    MeasureTotals();
    QTreeView::paintEvent(Event);
    if (OnPainted) OnPainted();
}

void TMailFoldersTree::scrollContentsBy(int DX, int DY) {
    QTreeView::scrollContentsBy(DX, DY);
    // The base class shifts the pixels already drawn, but the separators and the heading's
    // background are placed by the viewport. After a sideways scroll they have to be drawn again.
    if (DX != 0) viewport()->update();
}

void TMailFoldersTree::startDrag(Qt::DropActions Actions) {
    // Called first, because the base class runs the drag and returns only when it has ended.
    if (OnDragStarted) OnDragStarted();
    QTreeView::startDrag(Actions & Qt::MoveAction);
}

// Starts scrolling when the pointer is near the top or bottom edge and stops it in between. With a
// height of 300 and rows of 20, y below 20 scrolls up and y from 280 on scrolls down. A third of
// the height is the limit for each zone, so a very low tree keeps a resting area in the middle.
void TMailFoldersTree::AutoScrollAt(const QPoint& Pos) {
    const int h = viewport()->height();
    const int zone = std::min(FDelegate->DefaultHeight(), h / 3);
    // Stored for the ticks, which go on while the pointer rests and no move events arrive.
    FScrollPos = Pos;
    int direction = 0;
    if (Pos.y() >= h - zone) direction = 2;
    else if (Pos.y() < zone) direction = 1;
    if (direction == 0) {
        StopAutoScroll();
        return;
    }
    FScrollDirection = direction;
    // A running timer is left alone; restarting it on each move would put off the next tick.
    if (!FScrollTimer->isActive()) FScrollTimer->start();
}

void TMailFoldersTree::StopAutoScroll() {
    FScrollTimer->stop();
    FScrollDirection = 0;
}

// Moves by one visible node per tick. After the scroll another node lies under the same position,
// so the next tick continues from there, until no node follows or the pointer is over empty space.
void TMailFoldersTree::ScrollTick() {
    const QModelIndex under = indexAt(FScrollPos);
    if (!under.isValid()) return;
    const QModelIndex next = FScrollDirection == 2 ? indexBelow(under) : indexAbove(under);
    if (next.isValid()) scrollTo(next);
}

void TMailFoldersTree::dragMoveEvent(QDragMoveEvent* Event) {
    AutoScrollAt(Event->position().toPoint());
    const QModelIndex target = indexAt(Event->position().toPoint());
    // Repaints only when the pointer enters another node, since the delegate highlights the node
    // stored here.
    if (target != FDropTarget) {
        FDropTarget = target;
        viewport()->update();
    }
    // The base class sets its own verdict from the model's flags, so it has to run before the
    // callback's answer, which then replaces it. Without a callback the base verdict stands.
    QTreeView::dragMoveEvent(Event);
    if (OnDragOverNode) {
        const QPoint pos = Event->position().toPoint();
        if (target.isValid() && OnDragOverNode(target, DropPlaceAt(target, pos), Event->source()))
            Event->acceptProposedAction();
        else
            Event->ignore();
    }
}

void TMailFoldersTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    StopAutoScroll();
    FDropTarget = QModelIndex();
    viewport()->update();
    QTreeView::dragLeaveEvent(Event);
}

void TMailFoldersTree::dropEvent(QDropEvent* Event) {
    StopAutoScroll();
    // Cleared before the drop is carried out, because the callback may rebuild the tree.
    FDropTarget = QModelIndex();
    // The drop rules and moves of folders and messages live with the
    // folder and message commands; the tree itself moves nothing.
    const QModelIndex target = indexAt(Event->position().toPoint());
    const int place = target.isValid() ? DropPlaceAt(target, Event->position().toPoint()) : 0;
    // The callback is asked once more with the same arguments as during the move, so a drop
    // follows the rule the pointer showed. Both callbacks have to be set and a node has to be hit;
    // otherwise the drop is ignored.
    if (OnDragOverNode && OnDropOnNode && target.isValid() && OnDragOverNode(target, place, Event->source())) {
        Event->acceptProposedAction();
        OnDropOnNode(target, place, Event->source());
        return;
    }
    Event->ignore();
}

// Splits the row into its upper quarter (1), middle (2) and lower quarter (3). For a row from 100
// to 119, y up to 104 gives 1, 105 to 114 gives 2 and 115 onwards gives 3. Node must be valid;
// dropEvent uses 0 when there is none.
int TMailFoldersTree::DropPlaceAt(const QModelIndex& Node, const QPoint& Pos) const {
    const QRect r = visualRect(Node);
    if (Pos.y() < r.top() + r.height() / 4) return 1;
    if (Pos.y() > r.bottom() - r.height() / 4) return 3;
    return 2;
}
