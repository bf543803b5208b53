/*
 * Hands out the one table, built on the first call.
 */
#include "modules/calendar/ToDoHooks.h"

TToDoHooks& ToDoHooks() {
    static TToDoHooks hooks;
    return hooks;
}
