/*
 * Holds three independent dialog hooks in function-local slots and forwards each call to the hook
 * set at that moment. An unset hook is a normal state: the plain call does nothing, the call with
 * attachments goes to the plain one, and the signatures call answers false.
 */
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

namespace {
TShowCannedRespPicturesHook& PicturesHookSlot() {
    static TShowCannedRespPicturesHook Hook;
    return Hook;
}
} // namespace

void SetShowCannedRespPicturesHook(TShowCannedRespPicturesHook Hook) { PicturesHookSlot() = std::move(Hook); }

void ShowCannedRespDialog(QWidget* Form, const QString& Text, TAttachmentList* Attachments) {
    // Without the pictures hook the dialog still opens through the plain hook, but Attachments are
    // dropped.
    if (PicturesHookSlot()) PicturesHookSlot()(Form, Text, Attachments);
    else ShowCannedRespDialog(Form, Text);
}

namespace {
TShowSignaturesDialogHook& SignaturesHookSlot() {
    static TShowSignaturesDialogHook Hook;
    return Hook;
}
} // namespace

void SetShowSignaturesDialogHook(TShowSignaturesDialogHook Hook) { SignaturesHookSlot() = std::move(Hook); }

bool HasSignaturesDialog() { return bool(SignaturesHookSlot()); }

bool ShowSignaturesDialog(QWidget* Composer, TMailIdentity& Identity) {
    // The slot is tested first, because calling an empty std::function throws.
    return SignaturesHookSlot() && SignaturesHookSlot()(Composer, Identity);
}
