// The tasks window's commands that change one attribute of every selected
// task at once, on the embedded database and offscreen widgets: priority,
// completion, category, access, read-only and show in schedule, with the
// rows and change stamps read back by SQL; saving tasks as events, the
// pop-up menu's rules and the invitation question.
#include "modules/todo/tests/ToDosWindowFixture.h"

namespace {

using vexatest::Day;
using vexatest::ToDosWindowTest;

} // namespace
