/*
 * Forwards calls from the mail window to functions that other units install in one shared table of
 * hooks. Each function in MessageWindows takes its hook from that table by reference, logs its own
 * name and returns a neutral answer when the hook is empty, and otherwise passes its arguments on
 * and returns the hook's answer unchanged. The table is consulted afresh on each call, so a hook
 * installed or replaced later takes effect at the next call.
 */
#include "mail/window/MessageWindowHooks.h"

#include "core/settings/ActionLog.h"

namespace {

void LogNotInstalled(const char* Name) {
    AddLog(QStringLiteral("MessageWindowHooks: %1 is not installed").arg(QLatin1String(Name)));
}

} // namespace

// The table is a local static, built on the first call, so a unit may install its hook during
// static initialisation without depending on the order in which units are initialised.
TMessageWindowHooks& MessageWindowHooks() {
    static TMessageWindowHooks Hooks;
    return Hooks;
}

namespace MessageWindows {

bool QuickSendFailed = false;

bool ShowMessageWindow(qint64 idAccount, qint64 idMessage, qint64 idContextAccount) {
    auto& hook = MessageWindowHooks().ShowMessageWindow;
    // Calling an empty std::function throws std::bad_function_call, so the test has to come before
    // the call.
    if (!hook) {
        LogNotInstalled("ShowMessageWindow");
        return false;
    }
    return hook(idAccount, idMessage, idContextAccount);
}

bool ShowMessageSource(QWidget* Owner, const QString& Text) {
    auto& hook = MessageWindowHooks().ShowMessageSource;
    if (!hook) {
        LogNotInstalled("ShowMessageSource");
        return false;
    }
    return hook(Owner, Text);
}

bool DecryptPGPMessage(TMessage& Message, QWidget* Owner, const TPGPSignatureEvent& OnSignature,
                       std::unique_ptr<TMessageList>& List) {
    auto& hook = MessageWindowHooks().DecryptPGPMessage;
    if (!hook) {
        LogNotInstalled("DecryptPGPMessage");
        return false;
    }
    return hook(Message, Owner, OnSignature, List);
}

QString DecryptPGPText(TDB& DB, QWidget* Owner, const QString& Text, bool& Done,
                       const TPGPSignatureEvent& OnSignature) {
    // Done is cleared before the hook is looked up, so the early return below cannot leave the
    // caller's old value standing beside the undecrypted text.
    Done = false;
    auto& hook = MessageWindowHooks().DecryptPGPText;
    if (!hook) {
        LogNotInstalled("DecryptPGPText");
        return Text;
    }
    return hook(DB, Owner, Text, Done, OnSignature);
}

QString FindPGPPublicKey(TDB& DB, const QString& Address) {
    auto& hook = MessageWindowHooks().FindPGPPublicKey;
    if (!hook) {
        LogNotInstalled("FindPGPPublicKey");
        return {};
    }
    return hook(DB, Address);
}

QString FindPGPSigningKey(TDB& DB, const QString& Address) {
    auto& hook = MessageWindowHooks().FindPGPSigningKey;
    if (!hook) {
        LogNotInstalled("FindPGPSigningKey");
        return {};
    }
    return hook(DB, Address);
}

QString GetPGPKeyName(TDB& DB, const QString& KeyID) {
    auto& hook = MessageWindowHooks().GetPGPKeyName;
    if (!hook) {
        LogNotInstalled("GetPGPKeyName");
        return {};
    }
    return hook(DB, KeyID);
}

bool RunAccountWizard(TMailAccount& Account) {
    auto& hook = MessageWindowHooks().RunAccountWizard;
    if (!hook) {
        LogNotInstalled("RunAccountWizard");
        return false;
    }
    return hook(Account);
}

bool ShowEditDialog(TMailAccount& Account) {
    auto& hook = MessageWindowHooks().ShowEditDialog;
    if (!hook) {
        LogNotInstalled("ShowEditDialog");
        return false;
    }
    return hook(Account);
}

bool ShowPGPKeysForm() {
    auto& hook = MessageWindowHooks().ShowPGPKeysForm;
    if (!hook) {
        LogNotInstalled("ShowPGPKeysForm");
        return false;
    }
    return hook();
}

} // namespace MessageWindows
