#pragma once
// Cell helpers of the program's report-style lists: a QTreeWidget whose
// column 0 holds the caption and column k + 1 sub-item k, with the cell's
// image index under ListViewImageRole (-1 none). Columns are logical
// indices; rectangles and points are in viewport coordinates, so lists with
// reordered (moved) header sections still draw and hit-test at the
// displayed places.

#include <QRect>
#include <QString>
#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;

constexpr int ListViewImageRole = Qt::UserRole + 40;

// The cell of row ItemIndex in Column (column 0 for Column <= 0); empty
// for a row that does not exist.
QRect ListViewCellRect(QTreeWidget* View, int ItemIndex, int Column);
// The logical column under the point, -1 without columns or with no row
// there; a point right of the last displayed column gives that column.
int ListViewColumnAt(QTreeWidget* View, int X, int Y);
// The caption for column 0, else the sub-item's text; empty past the last
// sub-item.
QString ListItemCellText(const QTreeWidgetItem* Item, int Column);
// The cell's image index; -1 past the last sub-item or without an image.
int ListItemCellImage(const QTreeWidgetItem* Item, int Column);
// Adds empty sub-items up to Column where needed.
void SetListItemCellImage(QTreeWidgetItem* Item, int Column, int Image);
