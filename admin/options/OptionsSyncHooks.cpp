/*
 * Holds one program-wide hook table, created on first use, and its missing-entry error.
 */
#include "admin/options/OptionsSyncHooks.h"

#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

TOptionsSyncHooks& OptionsSyncHooks() {
    static TOptionsSyncHooks hooks;
    return hooks;
}

void RaiseSyncHookMissing() {
    throw EVexaError(GetLangStr(4328));
}
