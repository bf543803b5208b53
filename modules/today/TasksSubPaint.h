#pragma once
// The row delegate of the events pane's list: it paints the cells of item
// nodes, answers the node heights, opens the title editor and takes the
// clicks on check boxes, each through the pane's routines. The tree owns it.

#include "ui/foundation/widgets/VTEditors.h"

class TTasksSubForm;

class TTasksSubDelegate : public TVTEditDelegate {
public:
    explicit TTasksSubDelegate(TTasksSubForm& Form);

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                     const QModelIndex& Index) override;

private:
    TTasksSubForm& FForm;
};
