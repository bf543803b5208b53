#pragma once
// The OpenPGP key manager: every stored key as a tree (key, user ids,
// photos, subkeys, the signatures on each) over a keyring of its own, with
// the commands that make, import, export, certify, revoke, delete and
// describe keys. At most one per run; it frees itself when it closes and
// before the database closes.

#include "ui/foundation/Forms.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include <gpgme++/key.h>

class QAction;
class QCheckBox;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDB;
class TImageList;
class TPGPKeyList;
class TPGPKeyring;
struct TPGPKeyPackets;

// The pictures of the key tree's nodes, drawn once: 0 a key pair, 1 a public
// key, 2 a revocation, 3 a signature, 4 a subkey, 5 a user id.
const TImageList& PGPKeyNodeImages();

class TPGPKeysForm : public TAppWindowForm {
public:
    explicit TPGPKeysForm(TDB& DB);
    ~TPGPKeysForm() override;

    std::unique_ptr<TPGPKeyring> FKeyring;
    std::unique_ptr<TPGPKeyList> FKeys;
    QStringList FIdentities;

    QCheckBox* ShowOtherCB;
    QTreeWidget* KeysVT;
    QMenu* KeysPM;
    QAction *NewKeyMI, *ImportKeysMI, *ExpPublKeyMI, *ExpPrivKeysMI, *CloseMI;
    QAction *CopyToClipbMI, *ImpFromClipbMI, *DeleteMI, *SignMI, *RevokeMI, *EmailsMI, *PropertiesMI;
    QAction *EmailReceiptMI, *EmailKeyMI, *HelpMI;

    // What a tree node stands for.
    enum TNodeKind { nkKey, nkUserID, nkAttribute, nkSubkey, nkSignature };
    struct TNode {
        TNodeKind Kind = nkKey;
        int Key = -1;       // index into FShown
        int Part = -1;      // index into the key's packet parts, -1 the key itself
        int Signature = -1; // index into the signatures of Part (or of the key)
    };

    void LoadKeys(bool Full);
    // The key of the selected node when that node is a key.
    GpgME::Key SelectedKey() const;
    bool SelectedNode(TNode& Node) const;
    QString NodeText(const TNode& Node) const;
    int NodeImage(const TNode& Node) const;
    bool NodeGrey(const TNode& Node) const;
    // The properties text of a node.
    QString PropertiesText(const TNode& Node);

    void ShowOtherCBClick();
    void NewKeyMIClick();
    void ImportKeysMIClick();
    // Imports each file in turn; a file that fails shows 4415 and the
    // others still import.
    void ImportFiles(const QStringList& Files);
    void ExpPublKeyMIClick();
    void ExpPrivKeysMIClick();
    void CopyToClipbMIClick();
    void ImpFromClipbMIClick();
    void DeleteMIClick();
    void SignMIClick();
    void RevokeMIClick();
    void EmailsMIClick();
    void PropertiesMIClick();
    void EmailReceiptMIClick();
    void EmailKeyMIClick();
    void CloseMIClick();
    void HelpMIClick();
    // The enabled states of the commands.
    void UpdateActions();
    bool ImpFromClipbUpdate() const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Imports key data into the keyring and stores the keys it brought.
    bool ImportData(const QByteArray& Data);
    void StoreChanged(const GpgME::Key& Key);
    void KeysChanged();
    // Certification (Revoke false) or revocation of the selected user id.
    bool SignOrRevoke(const GpgME::Key& Key, int UserID, const GpgME::Key& Signer, bool Revoke);
    GpgME::Key ListedWithSignatures(const GpgME::Key& Key);
    QByteArray ArmouredPublic(const GpgME::Key& Key);

    TDB* FDB;
    std::vector<GpgME::Key> FShown;
    std::vector<TPGPKeyPackets> FPackets;
};

// The window, made on first use; restored when minimised.
void ShowPGPKeysForm();
// Reloads an open window from the database.
void RefreshPGPKeysForm();
// The open window, or none.
TPGPKeysForm* PGPKeysFormInstance();

// The file questions of the key windows: the chosen files to import, the
// name to export under (empty on Cancel).
QStringList PGPOpenKeyFiles(QWidget* Owner);
QString PGPSaveKeyFile(QWidget* Owner, const QString& Proposed);
// Reads one key file: empty with false when it cannot be read or is far
// larger than any keyring.
bool ReadPGPKeyFile(const QString& FileName, QByteArray& Data);
// The armoured public key of a keyring's key.
QByteArray PGPArmouredPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key);
