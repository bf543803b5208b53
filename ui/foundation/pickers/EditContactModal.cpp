/*
 * Keeps the callbacks through which this layer opens modal editors it does not know, and forwards
 * calls to them. The plain contact editor has a slot of its own, with the Collected flag; the
 * others share a table indexed by kind, with the History flag. A call on an empty slot answers
 * false, the same as an editor closed without saving, so callers that must tell the two apart ask
 * the Has functions first.
 */
#include "ui/foundation/pickers/EditContactModal.h"

namespace {
TEditContactModalHook& EditContactModalSlot() {
    static TEditContactModalHook hook;
    return hook;
}
} // namespace

void SetEditContactModalHook(TEditContactModalHook Hook) {
    EditContactModalSlot() = std::move(Hook);
}

bool HasEditContactModal() {
    return bool(EditContactModalSlot());
}

bool EditContactModal(TDB& DB, qint64 ID, bool Collected) {
    // Works on a copy, so the callable stays alive for the whole call even if the slot is set
    // again meanwhile.
    const TEditContactModalHook hook = EditContactModalSlot();
    return hook ? hook(DB, ID, Collected) : false;
}

namespace {
TModalEditorHook& ModalEditorSlot(TModalEditorKind Kind) {
    // One slot per TModalEditorKind, from Contact at 0 to PassEntry at 5. A new kind needs a
    // larger array, as the index is not checked.
    static TModalEditorHook hooks[6];
    return hooks[int(Kind)];
}

bool ModalEditorCall(TModalEditorKind Kind, TDB& DB, qint64 ID, bool History) {
    const TModalEditorHook hook = ModalEditorSlot(Kind);
    return hook ? hook(DB, ID, History) : false;
}
} // namespace

void SetModalEditorHook(TModalEditorKind Kind, TModalEditorHook Hook) {
    ModalEditorSlot(Kind) = std::move(Hook);
}

bool HasModalEditor(TModalEditorKind Kind) {
    return bool(ModalEditorSlot(Kind));
}

// The two forms use different slots: the contact itself goes to the plain editor, a stored version
// to the Contact slot, where Collected has no meaning and is dropped.
bool EditContactModal(TDB& DB, qint64 ID, bool Collected, bool History) {
    if (!History) return EditContactModal(DB, ID, Collected);
    return ModalEditorCall(TModalEditorKind::Contact, DB, ID, true);
}

bool EditContactGroupModal(TDB& DB, qint64 ID, bool History) {
    return ModalEditorCall(TModalEditorKind::ContactGroup, DB, ID, History);
}

bool EditNoteModal(TDB& DB, qint64 ID, bool History) {
    return ModalEditorCall(TModalEditorKind::Note, DB, ID, History);
}

bool EditTaskModal(TDB& DB, qint64 ID, bool History) {
    return ModalEditorCall(TModalEditorKind::Task, DB, ID, History);
}

bool ShowToDoDialogModal(TDB& DB, qint64 ID, bool History) {
    return ModalEditorCall(TModalEditorKind::ToDo, DB, ID, History);
}

bool EditPassEntryModal(TDB& DB, qint64 ID, bool History) {
    return ModalEditorCall(TModalEditorKind::PassEntry, DB, ID, History);
}
