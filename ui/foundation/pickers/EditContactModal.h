#pragma once
// The modal contact editor, which the contacts module installs at start-up:
// the pickers of this layer open it without knowing the module. Until it is
// installed the pickers offer no new or edit entries.

#include <QtGlobal>
#include <functional>

class TDB;

// DB, the contact's or group's id (0 for a new contact), whether it is a
// collected address; true when the user saved.
using TEditContactModalHook = std::function<bool(TDB& DB, qint64 ID, bool Collected)>;

void SetEditContactModalHook(TEditContactModalHook Hook);
bool HasEditContactModal();
// False without an installed editor.
bool EditContactModal(TDB& DB, qint64 ID, bool Collected);
