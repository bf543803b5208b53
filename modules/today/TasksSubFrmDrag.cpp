// Drags out of the events pane and drops onto its days.
#include "modules/today/TasksSubFrm.h"

#include <QDragEnterEvent>
#include <QMimeData>

void TTasksSubTree::dragEnterEvent(QDragEnterEvent* Event) { QTreeView::dragEnterEvent(Event); }
void TTasksSubTree::dragMoveEvent(QDragMoveEvent* Event) { QTreeView::dragMoveEvent(Event); }
void TTasksSubTree::dragLeaveEvent(QDragLeaveEvent* Event) { QTreeView::dragLeaveEvent(Event); }
void TTasksSubTree::dropEvent(QDropEvent* Event) { QTreeView::dropEvent(Event); }
void TTasksSubTree::startDrag(Qt::DropActions SupportedActions) { QTreeView::startDrag(SupportedActions); }

TTasksSubForm::TDragSource TTasksSubForm::DragSource(const QObject*, const QMimeData*) const { return dsNone; }
QMimeData* TTasksSubForm::TasksVTStartDrag() { return nullptr; }
QModelIndex TTasksSubForm::DropTargetAt(const QPoint&) const { return {}; }
bool TTasksSubForm::TasksVTDragOver(QObject*, const QMimeData*, Qt::KeyboardModifiers, bool, const QPoint&,
                                    Qt::DropAction&) {
    return false;
}
void TTasksSubForm::TasksVTDragDrop(QObject*, const QMimeData*, Qt::KeyboardModifiers, const QPoint&) {}
void TTasksSubForm::ScrollTimerTimer() {}
void TTasksSubForm::InstallCalendarDrops() {}
void TTasksSubForm::DropOwnItems(bool) {}
