#pragma once
// The painting of the task tree and of the quick-add tree of the tasks
// window: cell backgrounds (task colours, the quick-add input frame), the
// date group headers as full-width rows with their arrow glyph, the row
// lines, and each cell's content by its field (images, colour squares, tag
// chips, caption markup with the search words marked, sub-task badges),
// plus the row heights. The window owns the delegate and the trees; the
// delegate keeps a plain pointer back to the window and asks it for the
// view, the settings and the per-paint caches. Cells are edited through the
// program's cell editors, which the window's editor factory makes.

#include "ui/foundation/widgets/VTEditors.h"

#include <QColor>
#include <QPersistentModelIndex>
#include <functional>

class TToDo;
class TToDosForm;
class TToDosTreeView;

// What a cell hands to the text helpers (tests read it through the hook).
struct TToDoCellPaint {
    int Column = 0;
    qint32 Field = 0;
    // "tag" caption markup, "plain" escaped text, "chips" tag chips,
    // "header" a header row's label, "badge" a sub-task badge.
    QString Helper;
    QString Text;
    QColor Color;
    bool StrikeOut = false;
    QString Words;
    QRect Rect;
};

// Where the title cell's parts lie: the text rectangle after the badges
// and images, and the two badges (empty rectangles when not drawn).
struct TToDoTitleLayout {
    QRect Text;
    QRect DoneBadge;
    QRect AllBadge;
    int Done = -1;
    int All = 0;
};

class TToDosTreeDelegate : public TVTEditDelegate {
public:
    TToDosTreeDelegate(TToDosForm* Form, TToDosTreeView* Tree, bool AddNewTree);

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                     const QModelIndex& Index) override;

    // A header row across the whole row (true: drawn); the row lines after a task row.
    bool DrawHeaderRow(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) const;
    void DrawRowLines(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) const;
    // The arrow glyph of a header row, in viewport coordinates.
    QRect HeaderArrowRect(const QModelIndex& Node) const;
    // The label of a header row, before upper-casing.
    QString HeaderLabel(const QModelIndex& Node) const;
    // The title cell's parts for the cell rectangle (viewport coordinates);
    // ForHint leaves the completed badge out also when grouped by date.
    TToDoTitleLayout TitleLayout(const QModelIndex& Node, const QRect& Cell, bool ForHint) const;
    // The link under a viewport point of a title or custom text cell; empty for none.
    QString LinkAt(const QModelIndex& Node, const QPoint& Pos) const;
    // The search words marked in the cells of a field ("" for none).
    QString HighlightWordsFor(qint32 Field) const;
    // The cell rectangle of a node's column as content is laid out in it.
    QRect ContentRect(const QModelIndex& Node, const QRect& Cell) const;

    // A paint cycle begins: the visible columns and the first row are taken once for it.
    void BeginPaint();
    void EndPaint();

    // Every text the cells hand to the helpers (tests).
    static std::function<void(const TToDoCellPaint&)> CellPaintHook;

private:
    void PaintCellBackground(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node,
                             bool Highlighted, QRect& Cell) const;
    void PaintCellContent(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node,
                          bool Highlighted, QRect Cell) const;
    void PaintTitle(QPainter& Canvas, const QModelIndex& Node, TToDo* Task, const QRect& Cell, const QColor& Color,
                    bool Highlighted) const;
    void PaintCheckBox(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) const;
    QRect CheckBoxRect(const QStyleOptionViewItem& Option, const QModelIndex& Node) const;
    int LineHeight() const;
    void Hand(int Column, qint32 Field, const QString& Helper, const QString& Text, const QColor& Color, bool Strike,
              const QString& Words, const QRect& Rect) const;

    TToDosForm* FForm;
    TToDosTreeView* FTree;
    bool FAddNewTree;
    // Of the running paint cycle.
    int FFirstVisible = -1, FLastVisible = -1;
    QPersistentModelIndex FFirstRow;
    bool FPainting = false;
};
