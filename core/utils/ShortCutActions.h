#pragma once
// The program's table of the actions a user may give a keyboard shortcut,
// in the order the shortcut settings show them. A row with action 0 heads a
// group (its text names the group); the group of an action is its
// identifier divided by 100. Constant; any thread.

#include <QtGlobal>

#include <span>

struct TShortCutAction {
    qint32 ActionId;
    // Module bits (bit 8 + module index) on rows tied to a module, else 0;
    // on synchronisation rows without a name text the synchronisation kind.
    qint32 Modules;
    // Language text of the name; 0 on rows named by their synchronisation kind.
    qint32 NameText;
    qint32 DefaultShortCut; // 16-bit shortcut value, 0 for none
};

std::span<const TShortCutAction> ShortCutActions();

// Whether the row heads a group; the group number of an action row.
inline bool IsShortCutGroupTitle(const TShortCutAction& Row) {
    return Row.ActionId == 0;
}
inline int ShortCutActionGroup(int ActionId) {
    return ActionId / 100;
}
