#include "modules/todo/ToDoCompletion.h"

#include "modules/calendar/ToDoHooks.h"

#include <gtest/gtest.h>

namespace {

TEST(ToDoHooksTests, installingFillsTheCalendarsCompletionEntry) {
    ToDoHooks().SetToDosCompletion = nullptr;
    InstallToDoHooks();
    EXPECT_TRUE(bool(ToDoHooks().SetToDosCompletion));
}

} // namespace
