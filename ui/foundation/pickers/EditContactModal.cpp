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
    const TEditContactModalHook hook = EditContactModalSlot();
    return hook ? hook(DB, ID, Collected) : false;
}
