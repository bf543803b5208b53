#pragma once
// The task tree of a tasks window as text lines for its tests: two blanks
// per level, then the task's title, "#k" for a header of node mark k, "+"
// for the quick-add row.

#include "core/items/ToDo.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/TreeNodes.h"

#include <QStandardItemModel>
#include <QStringList>
#include <functional>

inline QStringList ToDosTreeRows(const TToDosForm& Form) {
    QStringList out;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < Form.FToDosModel->rowCount(parent); ++r) {
            const QModelIndex node = Form.FToDosModel->index(r, 0, parent);
            QString text;
            if (IsAddNewNode(node)) text = QStringLiteral("+");
            else if (IsGroupHeaderNode(node)) text = QStringLiteral("#%1").arg(NodeMark(node));
            else if (TToDo* task = Form.ToDoOfNode(node)) text = task->Title();
            out << QString(level * 2, u' ') + text;
            walk(node, level + 1);
        }
    };
    walk(QModelIndex(), 0);
    return out;
}
