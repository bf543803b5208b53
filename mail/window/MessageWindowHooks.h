#pragma once
// The entry points the mail window calls upwards into the message windows
// and the account set-up, which lie above this folder: one named hook each,
// installed at start-up by the unit that owns the entry point. Callers use
// the functions of MessageWindows; while a hook is not installed its call
// writes a log line and answers "nothing done" (false, no window, the text
// unchanged). User-interface thread only.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;
class TDB;
class TMailAccount;
class TMessage;
class TMessageList;

// Told of each signature found while decrypting or verifying: the signer's
// name and address and whether the signature is valid.
using TPGPSignatureEvent = std::function<void(const QString& Signer, bool Valid)>;

struct TMessageWindowHooks {
    // The reader window of a message (one per message; brought to the front
    // when open); idContextAccount -1 for none. True when a window shows it.
    std::function<bool(qint64 idAccount, qint64 idMessage, qint64 idContextAccount)> ShowMessageWindow;
    // The raw source of a message in the source window, modal to Owner.
    std::function<bool(QWidget* Owner, const QString& Text)> ShowMessageSource;
    // An OpenPGP/MIME message decrypted: a copy whose id is the message's
    // plus one appended to List (made when null).
    std::function<bool(TMessage& Message, QWidget* Owner, const TPGPSignatureEvent& OnSignature,
                       std::unique_ptr<TMessageList>& List)>
        DecryptPGPMessage;
    // An armoured text decrypted or verified with the database's keyring:
    // the clear text and Done true; on failure the text and Done false.
    std::function<QString(TDB& DB, QWidget* Owner, const QString& Text, bool& Done,
                          const TPGPSignatureEvent& OnSignature)>
        DecryptPGPText;
    // The key id of a key for Address: a public key that can encrypt, or a
    // secret key that can sign; empty for none.
    std::function<QString(TDB& DB, const QString& Address)> FindPGPPublicKey;
    std::function<QString(TDB& DB, const QString& Address)> FindPGPSigningKey;
    // The display name of a key by its id.
    std::function<QString(TDB& DB, const QString& KeyID)> GetPGPKeyName;
    // The ids of the database's OpenPGP keys, in their stored order.
    std::function<QStringList(TDB& DB)> PGPKeyIDs;
    // The account wizard on a new account; true when it stored the account.
    std::function<bool(TMailAccount& Account)> RunAccountWizard;
    // The account editor of a real account (id 100 and above); true on OK.
    std::function<bool(TMailAccount& Account)> ShowEditDialog;
    // The OpenPGP keys window, made once, shown or restored.
    std::function<bool()> ShowPGPKeysForm;
};

// The program's one set of hooks.
TMessageWindowHooks& MessageWindowHooks();

namespace MessageWindows {

bool ShowMessageWindow(qint64 idAccount, qint64 idMessage, qint64 idContextAccount = -1);
bool ShowMessageSource(QWidget* Owner, const QString& Text);
bool DecryptPGPMessage(TMessage& Message, QWidget* Owner, const TPGPSignatureEvent& OnSignature,
                       std::unique_ptr<TMessageList>& List);
QString DecryptPGPText(TDB& DB, QWidget* Owner, const QString& Text, bool& Done,
                       const TPGPSignatureEvent& OnSignature = {});
QString FindPGPPublicKey(TDB& DB, const QString& Address);
QString FindPGPSigningKey(TDB& DB, const QString& Address);
QString GetPGPKeyName(TDB& DB, const QString& KeyID);
bool RunAccountWizard(TMailAccount& Account);
bool ShowEditDialog(TMailAccount& Account);
bool ShowPGPKeysForm();

// Set by the composer when a reply sent at once without showing itself
// could not be stored; read and cleared by the quick-reply pane.
extern bool QuickSendFailed;

} // namespace MessageWindows
