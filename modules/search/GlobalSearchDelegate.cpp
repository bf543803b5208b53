/*
 * Paints the result cells of the search window and works out their sizes. For each cell, paint
 * asks the window for the column's field id and the item's text, picks a picture through CellImage
 * or StatusImage, and then places the text with TextMargins. The helpers are static and depend
 * only on the item, the field id and a few flags, so they can be called without a view. The status
 * pictures are built once, in the order in which StatusImage counts, so those two methods must
 * change together.
 */
#include "modules/search/GlobalSearchDelegate.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"

#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/VexaItem.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

#include <algorithm>
#include <cmath>

TGlobalSearchDelegate::TGlobalSearchDelegate(TGlobalSearchFrm& Form) : QStyledItemDelegate(&Form), FForm(Form) {}

// Adds the extras of a column to a base of 3 pixels at the left and 1 at the right. With root
// buttons, field 1002 starts at 3 + 18 = 21 on a top-level row and at 3 + 28 = 31 on a child row.
// A category text after its square starts at 3 + 14 = 17.
TGlobalSearchDelegate::TMargins TGlobalSearchDelegate::TextMargins(int FieldID, bool RootButtons, bool ChildRow,
                                                                   bool CategoryShown) {
    TMargins M{3, 1};
    if (FieldID >= 2800 && FieldID <= 2895) M.Right = 2;
    if (FieldID == 1002 && RootButtons) M.Left += ChildRow ? 28 : 18;
    if (FieldID == 1005 && CategoryShown) M.Left += 14;
    return M;
}

// Field 1005 gets 22 extra pixels, which covers the 17 that TextMargins takes at the left when the
// square is drawn. The square's room is asked for even when the cell shows none. A text 50 pixels
// wide asks for 72 there and for 56 in an ordinary column.
int TGlobalSearchDelegate::CellWidth(int FieldID, int TextWidth) {
    if (FieldID == 1001 || FieldID == 1006) return 20;
    if (FieldID == 1005) return TextWidth + 22;
    return TextWidth + 6;
}

int TGlobalSearchDelegate::CellImage(TVexaItem& Item, int FieldID) {
    const int Kind = ItemTypeOfID(Item.idItem());
    switch (FieldID) {
    case 1001: return GetItemTypeImageIndex(nullptr, Item.idItem());
    case 1006: return Item.GetAttachmentNames().isEmpty() ? -1 : 33;
    // The access image of contacts and groups, and of password entries.
    case 2191: return Kind == itContact || Kind == itContGroup ? ItemAccessImageIndex(Item, true) : -1;
    case 2991: return Kind == itPassEntry ? ItemAccessImageIndex(Item, true) : -1;
    default: break;
    }
    // The item's kind is tested along with the field range, so a mail column stays without a
    // picture on rows of other kinds.
    if (Kind == itMessage && FieldID >= 2800 && FieldID <= 2895) {
        TGlobalSearchMessageLook Look;
        TGlobalSearchMail* Mail = GlobalSearchMail();
        if (!Mail || !Mail->MessageLook(Item, Look)) return -1;
        switch (FieldID) {
        case 2801: return PriorityImageIndex(Look.Priority);
        case 2802: return Item.GetAttachmentNames().isEmpty() ? -1 : 33;
        // False and true count as 0 and 1 here, so the picture is 39 for an unflagged message and
        // 40 for a flagged one.
        case 2812: return 39 + int(Look.Flagged);
        default: return -1;
        }
    }
    const bool Task = (Kind == itTask && FieldID >= 2300 && FieldID <= 2395) ||
                      (Kind == itToDo && FieldID >= 2400 && FieldID <= 2499);
    if (Task) {
        auto& T = static_cast<TBaseTask&>(Item);
        // Tasks and to-dos use the same last two digits for the same column, so 2302 and 2402 both
        // arrive at case 2.
        switch (FieldID % 100) {
        case 2: {
            // Positive priorities count down from 10 and negative ones up from 11: 1 gives 10, 2
            // gives 9, -1 gives 11 and -2 gives 12. Zero has no picture.
            const int P = T.Priority();
            return P > 0 ? 11 - P : P < 0 ? 10 - P : -1;
        }
        case 10: return T.GetAccessImageIndex(true);
        case 17: return GetRepeatImageIndex(T);
        default: return -1;
        }
    }
    return -1;
}

// The picture number is a sum: for print, an unread message of status 1 without its full body
// gives 1 + 4 + 8 = 13. Without ForPrint the result stays between 0 and 7.
int TGlobalSearchDelegate::StatusImage(TVexaItem& Item, int FieldID, bool ForPrint) {
    if (FieldID != 2803 || ItemTypeOfID(Item.idItem()) != itMessage) return -1;
    TGlobalSearchMessageLook Look;
    TGlobalSearchMail* Mail = GlobalSearchMail();
    if (!Mail || !Mail->MessageLook(Item, Look)) return -1;
    // The mark replaces the whole sum, so it is returned before the status is looked at. 16 is the
    // last picture of the list.
    if (ForPrint && Look.PGP) return 16;
    int Image = Look.InFirstDrafts ? 3 : std::clamp(Look.Status, 0, 3);
    if (Look.Unread) Image += 4;
    if (ForPrint && !Look.FullLoaded) Image += 8;
    return Image;
}

TImageList& TGlobalSearchDelegate::MessageStatusImages() {
    static TImageList* List = [] {
        auto* L = new TImageList(qApp, QStringLiteral("MessageStatusIL"));
        // The theme's mail pictures by status; unread ones carry a dot, those
        // whose body is not stored are drawn faded.
        static const char* const Names[] = {"mail-read", "mail-replied", "mail-forward", "mail-message-new"};
        static const char* const Captions[] = {"N", "R", "F", "D"};
        std::vector<QImage> Base;
        for (int i = 0; i < 4; ++i)
            Base.push_back(ProgramIconPixmap(ProgramIcon(QString::fromLatin1(Names[i]), QString::fromLatin1(Captions[i])), 16)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        std::vector<QImage> Images;
        // The nesting of the loops sets the numbering: faded times 8, plus unread times 4, plus
        // the status. Swapping the loops would make StatusImage pick wrong pictures.
        for (int Faded = 0; Faded < 2; ++Faded)
            for (int Unread = 0; Unread < 2; ++Unread)
                for (const QImage& B : Base) {
                    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
                    I.fill(Qt::transparent);
                    QPainter P(&I);
                    P.setOpacity(Faded ? 0.45 : 1.0);
                    P.drawImage(QRect(0, 0, 16, 16), B);
                    if (Unread) {
                        // Full opacity is set again so that the dot stays strong on a faded
                        // picture.
                        P.setOpacity(1.0);
                        P.setRenderHint(QPainter::Antialiasing);
                        P.setPen(Qt::NoPen);
                        P.setBrush(QColor(0x1E, 0x6F, 0xD9));
                        P.drawEllipse(QRectF(10, 0, 6, 6));
                    }
                    P.end();
                    Images.push_back(I);
                }
        Images.push_back(ProgramIconPixmap(ProgramIcon(QStringLiteral("channel-secure-symbolic"), QStringLiteral("P")), 16)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        L->SetImages(16, 16, std::move(Images));
        return L;
    }();
    return *List;
}

void TGlobalSearchDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) const {
    auto* Tree = qobject_cast<const QTreeView*>(Option.widget);
    auto* Model = dynamic_cast<const TGlobalSearchResults*>(Index.model());
    TVexaItem* Item = Model ? Model->ItemAt(Index) : nullptr;
    // Indexes of other models, and rows without an item, get the standard painting.
    if (!Tree || !Item) {
        QStyledItemDelegate::paint(Painter, Option, Index);
        return;
    }
    const int FieldID = FForm.ColumnFieldID(Index.column());
    const QPalette& Pal = Option.palette;
    // Colours: a highlighted row in the selection colours, muted without
    // the focus.
    const bool Highlighted = IsNodeHighlighted(Tree, Index, Index.column());
    const bool Focused = Tree->hasFocus();
    QColor Back = Pal.color(QPalette::Base), Fore = Pal.color(QPalette::Text);
    if (Highlighted) {
        Back = Focused ? Pal.color(QPalette::Active, QPalette::Highlight) : Pal.color(QPalette::Inactive, QPalette::Highlight);
        Fore = Focused ? Pal.color(QPalette::Active, QPalette::HighlightedText)
                       : Pal.color(QPalette::Inactive, QPalette::HighlightedText);
    }
    Painter->save();
    Painter->fillRect(Option.rect, Back);
    const QRect R = Option.rect;
    // Centres in height only; the caller gives the left edge. A missing list or a number outside
    // it draws nothing, so -1 can be passed on unchecked.
    const auto Centred = [&](TMainImageList List, int Image, int X) {
        TImageList* IL = MainImageList(List);
        if (!IL || Image < 0 || Image >= IL->Count()) return;
        const QImage I = IL->Image(Image);
        Painter->drawImage(QPoint(X, R.top() + (R.height() - I.height()) / 2), I);
    };
    const QString Text = FForm.ResultCellText(*Item, FieldID);
    bool CategoryShown = false;
    const int Kind = ItemTypeOfID(Item->idItem());
    // The common columns' images, then the module columns' images on
    // items of their kind.
    if (FieldID == 1001) {
        Centred(TMainImageList::TableIL, CellImage(*Item, FieldID), R.left() + 4);
        if (FForm.IsDeletedResult(Item)) Centred(TMainImageList::ButtonsIL, 2, R.left() + 4);
    } else if (FieldID == 1005 && !Text.isEmpty() && (Kind == itTask || Kind == itToDo)) {
        // The square is 11 pixels at 96 dpi and grows with the screen: 144 dpi gives 16.5, which
        // is rounded to 17.
        const int Side = int(std::lround(Tree->logicalDpiX() * 11.0 / 96.0));
        DrawColorSquare(*Painter, R.left() + 3, R.top() + (R.height() - Side) / 2, Side,
                        static_cast<TBaseTask*>(Item)->Category().Color());
        CategoryShown = true;
    } else if (FieldID == 2316 || FieldID == 2416) {
        if ((Kind == itTask && FieldID == 2316) || (Kind == itToDo && FieldID == 2416))
            if (static_cast<TBaseTask*>(Item)->HasReminders()) Centred(TMainImageList::Export12IL, 19, R.left() + 3);
    } else if (FieldID == 2803) {
        const int Image = StatusImage(*Item, FieldID, false);
        TImageList& IL = MessageStatusImages();
        if (Image >= 0 && Image < IL.Count()) Painter->drawImage(QPoint(R.left() + 2, R.top() + 2), IL.Image(Image));
    } else {
        const int Image = CellImage(*Item, FieldID);
        if (Image >= 0) Centred(TMainImageList::TableIL, Image, R.left() + (FieldID == 1006 ? 4 : 3));
    }
    // Comes after the pictures because only then is it known whether a category square was drawn.
    const TMargins M = TextMargins(FieldID, Tree->rootIsDecorated(), TGlobalSearchResults::IsChild(Index), CategoryShown);
    if (!Text.isEmpty()) {
        Painter->setPen(Fore);
        const QRect TR = R.adjusted(M.Left, 0, -M.Right, 0);
        const Qt::Alignment Align = (FieldID == 2809 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        Painter->drawText(TR, int(Align | Qt::TextSingleLine),
                          Option.fontMetrics.elidedText(Text, Qt::ElideRight, TR.width()));
    }
    // The focused row's focus frame across the columns.
    if (Focused && Tree->currentIndex().isValid() && Tree->currentIndex().row() == Index.row() &&
        Tree->currentIndex().parent() == Index.parent()) {
        // Row and parent were compared, but not the column, so each cell of the current row draws
        // its own piece and the pieces join into one frame. The parent matters because child rows
        // count from 0 again under each parent.
        Painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
        Painter->drawLine(R.topLeft(), R.topRight());
        Painter->drawLine(R.bottomLeft(), R.bottomRight());
    }
    Painter->restore();
}

QSize TGlobalSearchDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QSize S = QStyledItemDelegate::sizeHint(Option, Index);
    const int FieldID = FForm.ColumnFieldID(Index.column());
    const int TextWidth = Option.fontMetrics.horizontalAdvance(Index.data().toString());
    // The width of the base class is replaced by the one measured here, while its height still
    // counts as one of three lower bounds.
    S.setWidth(CellWidth(FieldID, TextWidth));
    // The program's list rows, and room for the 16-pixel images with a pixel above and below.
    S.setHeight(std::max({S.height(), ProgramRowMetrics().ListRow, 18}));
    return S;
}
