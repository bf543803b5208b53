#pragma once
// The user's OpenPGP keys: the rows of PGPKeyView (TPGPKey, TPGPKeyList),
// the in-memory keyring that all packet work goes through (TPGPKeyring, a
// private GnuPG home driven by GPGME++), the pass-phrase prompt with its
// cache that lives until the database closes, and the decryption,
// verification, key look-up and key generation the message windows use.
// User-interface thread only, except the key-generation worker.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include <gpgme++/key.h>

class QWidget;
class TDB;
class TSQL;
class TMessage;
class TMessageList;
class TPGPEvents;
class TPGPKeyList;

namespace GpgME {
class Context;
class VerificationResult;
} // namespace GpgME

// Key IDs are the low 64 bits of the fingerprint, as the signed value of
// the same bits; in text 16 upper-case hexadecimal digits.
qint64 PGPKeyIDFromText(const QString& Text);
QString PGPKeyIDToText(qint64 ID);

// A key of a keyring: a whole key and which of its keys is meant (0 the
// main key, 1... its subkeys).
struct TPGPKeyRef {
    GpgME::Key Key;
    int Subkey = 0;
    bool IsNull() const { return Key.isNull(); }
    qint64 KeyID() const;
    qint64 MainKeyID() const;
    bool HasSecret() const { return !Key.isNull() && Key.hasSecret(); }
};

// The in-memory keyring: a private GnuPG home (0700, short name below the
// program's temporary folder, no key server, loopback pass phrases only) that
// is removed, its agent stopped, when the object goes. The user's own
// ~/.gnupg is never touched.
class TPGPKeyring {
public:
    // BaseFolder empty: the program's temporary folder (or the system's).
    explicit TPGPKeyring(const QString& BaseFolder = QString());
    ~TPGPKeyring();
    TPGPKeyring(const TPGPKeyring&) = delete;
    TPGPKeyring& operator=(const TPGPKeyring&) = delete;

    const QString& HomeDir() const { return FHome; }
    void Clear();
    // Reads the keys of binary packet data, adding to what the keyring holds.
    // False when nothing could be read.
    bool AddKeys(const QByteArray& PublicData, const QByteArray& SecretData);
    // The public keys in keyring order, their secret flags set.
    const std::vector<GpgME::Key>& PublicKeys();
    int PublicCount() { return int(PublicKeys().size()); }
    // The key or subkey with that ID; null when none.
    TPGPKeyRef FindKey(qint64 ID);

    // A context on this home with loopback pass phrases.
    std::unique_ptr<GpgME::Context> NewContext();
    QByteArray ExportPublic(const GpgME::Key& Key);
    // The secret packets; the pass-phrase request goes to Events (the
    // writer texts). Empty when the key has no secret part.
    QByteArray ExportSecret(const GpgME::Key& Key, TPGPEvents* Events);

private:
    void MakeHome();
    void StopAgent();
    QString FHome;
    bool FListed = false;
    std::vector<GpgME::Key> FKeys;
};

// Key creation flags of GPGME's createKey/createSubkey (its C header's
// GPGME_CREATE_* values, which the C++ binding does not name).
namespace PGPCreate {
constexpr unsigned Sign = 1u << 0;
constexpr unsigned Encrypt = 1u << 1;
constexpr unsigned NoPassword = 1u << 7;
constexpr unsigned Force = 1u << 12;
constexpr unsigned NoExpire = 1u << 13;
} // namespace PGPCreate

// The kit's key tests: encrypting = can encrypt; signing = secret and can
// sign; neither revoked, expired, disabled nor invalid.
bool IsPGPEncryptingKey(const TPGPKeyRef& Key);
bool IsPGPSigningKey(const GpgME::Key& Key);

// One keyring row of the current database user.
class TPGPKey {
public:
    explicit TPGPKey(TPGPKeyList& List);

    TPGPKeyList& List() const { return *FList; }
    qint64 FidKey = 0;
    TDateTime FLastChanged;
    bool FModified = false;
    QByteArray FPublicData;
    QByteArray FPrivateData;

    // The addresses the key serves (unsorted, compared without case); each
    // change stamps FLastChanged and sets FModified.
    const QStringList& Emails() const { return FEmails; }
    bool HasEmail(const QString& Address) const;
    void AddEmail(const QString& Address);
    void DeleteEmail(int Index);
    // The comma text of the column, trimmed.
    QString EmailsText() const;
    void SetEmailsText(const QString& Text);

    void LoadFromPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key, TPGPEvents* Events = nullptr);
    void LoadFromSecretKey(TPGPKeyring& Keyring, const GpgME::Key& Key, TPGPEvents* Events = nullptr) {
        LoadFromPublicKey(Keyring, Key, Events);
    }
    // The key's current packets; the addresses of its user IDs added, the
    // ones already listed kept. A key read without its secret part keeps
    // the stored one.
    void UpdateFromPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key, TPGPEvents* Events = nullptr);
    void LoadFromSQL(TSQL& Query);
    // Update, else insert; nothing when unchanged. A failure inside a
    // transaction started here rolls it back and raises again.
    void Store(bool InTransaction);

private:
    void Changed();
    TPGPKeyList* FList;
    QStringList FEmails;
};

// The keyring rows of a connection.
class TPGPKeyList {
public:
    explicit TPGPKeyList(TDB& DB);
    ~TPGPKeyList();
    TPGPKeyList(const TPGPKeyList&) = delete;
    TPGPKeyList& operator=(const TPGPKeyList&) = delete;

    TDB& DB() const { return *FDB; }
    const QString FLoadFields = QStringLiteral("idKey,LastChanged,PublicData,PrivateData,Emails");

    int Count() const { return int(FItems.size()); }
    TPGPKey* Get(int Index) const { return FItems.at(size_t(Index)).get(); }
    // From the last key to the first; -1 when absent.
    int IndexOfKey(qint64 ID) const;
    TPGPKey* FindKey(qint64 ID) const;
    TPGPKey* AddNew();
    void DeleteKey(qint64 ID, bool InTransaction);
    void LoadFromKeyring(TPGPKeyring& Keyring, TPGPEvents* Events = nullptr);
    // Clears the keyring and reads every row's packets into it; a row whose
    // packets cannot be read is skipped with a log line.
    void StoreToKeyring(TPGPKeyring& Keyring);
    void LoadAll();
    void Store(bool InTransaction);

private:
    TDB* FDB;
    std::vector<std::unique_ptr<TPGPKey>> FItems;
};

// The operation a pass phrase is asked for (the kit's reader or writer):
// Reader true for decryption. Tag remembers the key asked for last, so that
// a second request for it means the pass phrase was wrong.
struct TPGPOperation {
    bool Reader = true;
    TPGPKeyring* Keys = nullptr;
    qint64 Tag = 0;
    bool Cancelled = false;
};

// The pass-phrase and signature handler of an OpenPGP operation.
class TPGPEvents {
public:
    explicit TPGPEvents(QWidget* Parent = nullptr) : ParentWnd(Parent) {}
    QWidget* ParentWnd;
    bool SignValid = false;
    QString SignCheckText;

    // KeyID the requested (sub)key, MainKeyID its main key. Cancel set:
    // the operation ends with the error "Cancel".
    void KeyPassphrase(TPGPOperation& Sender, qint64 KeyID, qint64 MainKeyID, QString& Passphrase, bool& Cancel);
    // The first signature only.
    void Signatures(TPGPOperation& Sender, const GpgME::VerificationResult& Result);
};

// The signature report of a reader.
using TPGPSignaturesHandler = std::function<void(TPGPOperation& Sender, const GpgME::VerificationResult& Result)>;

// Drops every cached pass phrase (the after-close database event).
void FreePGPPasswords();
// Drops the per-database keyrings DecryptPGPText keeps (after close too).
void FreePGPKeyringCache();

void LoadPGPKeyring(TDB& DB, TPGPKeyring& Keyring);
TPGPKeyRef FindPGPPublicKey(TPGPKeyring& Keyring, const TPGPKeyList& Keys, const QString& Address);
TPGPKeyRef FindPGPSigningKey(TPGPKeyring& Keyring, const TPGPKeyList& Keys, const QString& Address);

QString DecryptPGPText(TDB& DB, QWidget* Window, const QString& Text, bool& Changed,
                       const TPGPSignaturesHandler& OnSignatures);
QString DecryptPGPText(TDB& DB, QWidget* Window, const QString& Text);
// The same on bytes: decrypted MIME stays bytes. Raises "Cancel" when the
// prompt was cancelled and Raise is set; other failures answer false.
bool DecryptPGPData(TDB& DB, QWidget* Window, const QByteArray& Data, QByteArray& Output,
                    const TPGPSignaturesHandler& OnSignatures, bool RaiseErrors = false);
bool DecryptPGPMessage(TMessage& Message, QWidget* Window, const TPGPSignaturesHandler& OnSignatures,
                       std::unique_ptr<TMessageList>& Messages);

// Encrypts Data to the keys of the Recipients' addresses and/or signs it
// with the key of Signer, through the database's keyring; ClearSign makes a
// clear-signed text of a signature alone. Raises "Cancel" when the
// pass-phrase prompt was cancelled, and an error naming a missing key or
// the failure.
QByteArray ProtectPGPData(TDB& DB, QWidget* Window, const QByteArray& Data, const QStringList& Recipients,
                          const QString& Signer, bool Encrypt, bool Sign, bool Armor, bool ClearSign);

QString GetPGPKeyName(const TPGPKeyRef& Key);
QString PGPKeyCaption(const TPGPKeyRef& Key);

// A generated key pair: the exported packets and the main key's ID.
struct TPGPGeneratedKey {
    qint64 KeyID = 0;
    QByteArray PublicData;
    QByteArray SecretData;
    bool IsEmpty() const { return PublicData.isEmpty(); }
};
// KeyType 0 RSA, 1 DSA with Elgamal; KeySize the table index 0..3;
// Expired 0 never. True on success; a failure is shown here.
bool GeneratePGPKey(const QString& Name, const QString& Password, int KeyType, int KeySize, TDateTime Expired,
                    TPGPGeneratedKey& Key);
// Tests: the next generation fails with this message.
void SetPGPKeyGenerationFailureForTesting(const QString& Message);

// Fills the message windows' hooks and the attachments' OpenPGP service,
// and registers the cache's after-close handler. Start-up, once.
void InstallPGPKeys();
