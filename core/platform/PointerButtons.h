#pragma once
// Whether the left mouse button is held right now, as the drop overlays ask
// it while a drag runs (the toolkit's own button state is not kept up to
// date during a platform drag). The user interface installs the query at
// start-up; until then, and in tests that set no answer, it says false.

#include <functional>

bool LeftMouseButtonHeld();
void SetLeftMouseButtonQuery(std::function<bool()> Query);
// Tests: a fixed answer (true or false) in place of the query; Clear gives
// the query back.
void SetLeftMouseButtonForTesting(bool Held);
void ClearLeftMouseButtonForTesting();
