// The members of the tasks window that later parts fill: the task tree's
// end of a drag and the tag strip's delete handler. Each is called where the
// window's steps need it; until filled it does nothing.
#include "modules/todo/ToDosFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"

void TToDosForm::ToDosVTEndDrag() {
    FDragToDos.reset();
}
void TToDosForm::TagDeleteClick(const QString& /*TagName*/) {}
