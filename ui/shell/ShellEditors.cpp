/*
 * Keeps one editor slot per item type in a fixed table indexed by the type number; registering
 * again replaces the slot.
 */
#include "ui/shell/ShellEditors.h"

#include "core/utils/ItemID.h"

#include <array>

namespace {

std::array<TItemEditor, ItemTypeCount>& ShellEditorsTable() {
    static std::array<TItemEditor, ItemTypeCount> editors;
    return editors;
}

} // namespace

void RegisterItemEditor(int ItemType, TItemEditor Editor) {
    if (ItemType < 0 || ItemType >= ItemTypeCount) return;
    ShellEditorsTable()[size_t(ItemType)] = std::move(Editor);
}

const TItemEditor* ItemEditorOf(int ItemType) {
    if (ItemType < 0 || ItemType >= ItemTypeCount) return nullptr;
    const TItemEditor& editor = ShellEditorsTable()[size_t(ItemType)];
    // A slot with neither Edit nor EditModal counts as unregistered, so one holding only Reuse is
    // not found.
    return editor.Edit || editor.EditModal ? &editor : nullptr;
}

void ClearItemEditors() {
    ShellEditorsTable().fill(TItemEditor{});
}
