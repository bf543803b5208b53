#pragma once

class TAppWindowForm;

// Shows an editor window and runs a local event loop until the window is
// hidden (closed) or destroyed: the modal entries of the editors, which run a
// window that is otherwise non-modal.
void ShowAndWaitUntilHidden(TAppWindowForm& Form);
