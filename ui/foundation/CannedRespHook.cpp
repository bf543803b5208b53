#include "ui/foundation/CannedRespHook.h"

namespace {
TShowCannedRespDialogHook& CannedRespHookSlot() {
    static TShowCannedRespDialogHook Hook;
    return Hook;
}
} // namespace

void SetShowCannedRespDialogHook(TShowCannedRespDialogHook Hook) { CannedRespHookSlot() = std::move(Hook); }

bool HasCannedRespDialog() { return bool(CannedRespHookSlot()); }

void ShowCannedRespDialog(QWidget* Form, const QString& Text) {
    if (CannedRespHookSlot()) CannedRespHookSlot()(Form, Text);
}
