#include "modules/todo/ToDoDropServices.h"

void DuplicateToDos(QStringList& /*IDs*/, const QTreeView* /*Tree*/, TToDoList& /*List*/) {}

void MoveToDosToDropTarget(QTreeView* /*Tree*/, const QModelIndex& /*Target*/, int /*Mode*/, TToDoList& /*List*/,
                           const QStringList& /*IDs*/, qint32 /*idList*/, const TToDoRowFactory& /*NewRow*/) {}
