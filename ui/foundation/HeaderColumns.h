#pragma once
// Keeps the header of a list in step with its saved view (TView): the
// view's sort order shown in the header (numbered marks for the secondary
// sort fields), remembered widths applied and fitted to the window, the
// user's column order and widths written back, header clicks turned into
// a new sort order, and a layout copied to the view of another container.
// Column i of the header shows field i of the view. The view is stored only
// by SaveColumnsToView and LoadViewLayout. User-interface thread only.

#include <QHeaderView>
#include <QString>
#include <memory>

class QPainter;
class QTreeView;
class TView;

void SetHeaderSort(QHeaderView* Header, TView& View);
// Applies remembered widths and shrinks the columns into AvailableWidth (no
// column below 32 pixels, columns with an image keep theirs); MirrorTree's
// header becomes a copy. Nothing with [Options] AutoResizeColumns off, and
// nothing but a log line when the header and the view disagree in columns.
// MainColumn, when given, takes the width the others leave: they are as wide
// as their captions and first rows' texts need (never wider than
// remembered), and in a narrow list they come down before it goes below
// about twenty characters.
void ApplyViewColumns(QTreeView* Tree, TView& View, int AvailableWidth, QTreeView* MirrorTree, int MainColumn = -1);
// Positions and widths into the view's fields, then the view is stored;
// false (nothing done) for a hidden header or a column count other than the
// field count. Visibility is not written.
bool SaveColumnsToView(QHeaderView* Header, TView& View);
// "id=width,..." in display order; hidden columns negative; empty unless the
// column count equals the field count.
QString ColumnWidthsToText(const QHeaderView* Header, const TView& View);
// A click on Column: Ctrl adds a secondary sort field, ResetSort clears the
// sort, a click on the primary column turns its direction, another column
// becomes the ascending primary one.
void ApplyHeaderClick(QTreeView* Tree, TView& View, int Column, Qt::KeyboardModifiers Modifiers,
                      bool ResetSort);
// The column shows a secondary sort mark.
bool HeaderDrawQueryElements(int Column, const TView& View);
// Draws the secondary sort mark of Column (its level number and glyph) at
// the right of PaintRect and moves PaintRect's right edge left of it.
void HeaderAdvancedDraw(const QHeaderView* Header, QPainter& Canvas, QRect& PaintRect, int Column,
                        const TView& View, bool Elements);
// Copies the header's layout (visibility, width, position, sort column)
// into TargetView loaded for idParent and stores it; TargetView is freed in
// every case.
void LoadViewLayout(const QHeaderView* Header, std::unique_ptr<TView> TargetView, const TView& CurrentView,
                    qint64 idParent);

// The header of the program's lists: draws the secondary sort marks of its
// view through the two routines above.
class TViewHeader : public QHeaderView {
public:
    explicit TViewHeader(QWidget* Parent = nullptr);
    void SetView(const TView* View) { FView = View; }
    const TView* View() const { return FView; }

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;

private:
    const TView* FView = nullptr;
};
