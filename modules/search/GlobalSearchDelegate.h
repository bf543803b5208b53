#pragma once
// Draws the cells of the global search's result list: the item-kind,
// attachment, priority, access, reminder, repeat, status and flag images of
// their columns, the category's colour square, the name column's indent
// under the series buttons, and the text on one line within its margins.

#include <QStyledItemDelegate>

class TGlobalSearchFrm;
class TImageList;
class TVexaItem;

class TGlobalSearchDelegate : public QStyledItemDelegate {
public:
    explicit TGlobalSearchDelegate(TGlobalSearchFrm& Form);

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

    // Where a cell's text starts and how much stays free at its right, from
    // the cell's edges: the name column moves right under the series
    // buttons (top-level and child rows), a category text after its square.
    struct TMargins {
        int Left;
        int Right;
    };
    static TMargins TextMargins(int FieldID, bool RootButtons, bool ChildRow, bool CategoryShown);
    // The table image of a cell, -1 for none (ResultImage of the window).
    static int CellImage(TVexaItem& Item, int FieldID);
    // The message-status image of a message's status cell (2803): the
    // status (3 in the first account's Drafts folder), plus 4 when unread;
    // for print, plus 8 when the body is not stored and 16 with OpenPGP
    // flags. -1 on other cells and without the mail part.
    static int StatusImage(TVexaItem& Item, int FieldID, bool ForPrint);
    // The message-status images: new, replied, forwarded, draft, the same
    // unread, then those eight for messages whose body is not stored, then
    // the OpenPGP mark.
    static TImageList& MessageStatusImages();
    // The width the cell asks for: 20 for the icon columns, the text plus
    // its margins otherwise.
    static int CellWidth(int FieldID, int TextWidth);

private:
    TGlobalSearchFrm& FForm;
};
