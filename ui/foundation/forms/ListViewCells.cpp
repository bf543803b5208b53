/*
 * Maps between cells and viewport positions of a tree widget used as a flat list, and keeps an
 * image number per cell under ListViewImageRole. Columns are logical indexes, so results stay
 * right when the user reorders or scrolls the header.
 */
#include "ui/foundation/forms/ListViewCells.h"

#include <QHeaderView>
#include <QTreeWidget>

QRect ListViewCellRect(QTreeWidget* View, int ItemIndex, int Column) {
    QTreeWidgetItem* item = View->topLevelItem(ItemIndex);
    if (!item) return {};
    // A negative column means the first one, while a column past the header yields an empty
    // rectangle.
    const int column = Column <= 0 ? 0 : Column;
    QHeaderView* header = View->header();
    const QRect row = View->visualItemRect(item);
    if (column >= header->count()) return {};
    return QRect(header->sectionViewportPosition(column), row.top(), header->sectionSize(column), row.height());
}

int ListViewColumnAt(QTreeWidget* View, int X, int Y) {
    QHeaderView* header = View->header();
    if (header->count() == 0 || View->topLevelItemCount() == 0) return -1;
    // A row lies at Y when the first displayed column finds one there.
    const int first = header->logicalIndex(0);
    if (!View->indexAt(QPoint(header->sectionViewportPosition(first), Y)).isValid()) return -1;
    const int column = header->logicalIndexAt(X);
    if (column >= 0) return column;
    // Left of the first or right of the last displayed column.
    if (X < header->sectionViewportPosition(first)) return first;
    // Walks back from the right edge in display order, passing over hidden columns.
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) return logical;
    }
    return -1;
}

QString ListItemCellText(const QTreeWidgetItem* Item, int Column) {
    if (Column < 0 || Column >= Item->columnCount()) return {};
    return Item->text(Column);
}

int ListItemCellImage(const QTreeWidgetItem* Item, int Column) {
    // Column 0 is let through even for an item without any columns; its missing data then reads as
    // -1.
    if (Column < 0 || (Column > 0 && Column >= Item->columnCount())) return -1;
    const QVariant image = Item->data(Column, ListViewImageRole);
    return image.isValid() ? image.toInt() : -1;
}

void SetListItemCellImage(QTreeWidgetItem* Item, int Column, int Image) {
    if (Column < 0) return;
    // Fills the gap with empty texts first: an item with one column given an image in column 3
    // gets columns 1 and 2.
    for (int k = Item->columnCount(); k < Column; ++k) Item->setText(k, QString());
    Item->setData(Column, ListViewImageRole, Image);
}
