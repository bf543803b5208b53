// The task clipboard on the embedded database: copy, cut and paste within one
// database and into another, the "Vexa ToDo" stream's byte form, pastes onto
// day headers, and damaged or foreign clipboard bytes refused whole.
#include "modules/todo/tests/ToDosWindowFixture.h"

namespace {

using vexatest::Day;
using vexatest::ToDosWindowTest;

} // namespace
