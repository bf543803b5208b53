#pragma once
// What the main window asks of the to-do module: the default list of its
// window. Implemented by modules/todo/ToDosFrm.cpp, registered where the
// module registers its window.
#include <QtGlobal>

class TSyncForm;

class IToDosShell {
public:
    virtual ~IToDosShell() = default;
    // The to-do window's default list, or the database's (0: none).
    virtual qint64 ToDosDefaultList(TSyncForm* ToDosForm) = 0;
};
