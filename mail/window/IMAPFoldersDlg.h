#pragma once
// The remote folders dialog of one IMAP or Microsoft Graph account: the
// account's folders as a tree with a check mark (subscribed or not), the
// name and the synchronisation kind. The folders are listed against the
// server on the first activation; the choices live in the dialog's own
// folder view until OK stores them and starts a mail check. Made and freed
// by EditIMAPFolders.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;
class TDB;
class TMailAccount;
class TMailFolder;
class TMailFolderView;
class TOutlookCom;
class TRemoteFoldersModel;

class TIMAPFoldersDialog : public QDialog {
public:
    explicit TIMAPFoldersDialog(QWidget* Parent = nullptr);
    ~TIMAPFoldersDialog() override;

    void FormShow();
    // Lists the server's folders; only the first activation loads, so the
    // user's unsaved choices survive a switch to another window and back.
    void FormActivate();
    void OKBtnClick();
    // A press at Pos (viewport coordinates) within 7 pixels of a check
    // cell's centre toggles that folder.
    void FoldersVTMouseDown(const QPoint& Pos);
    // A click in the kind column cycles the folder's kind.
    void FoldersVTColumnClick(const QModelIndex& Node, int Column);
    // False for 400 ms after a kind click: a double click on the kind must
    // not expand or collapse the node.
    bool FoldersVTCollExpanding() const;
    // The subscription toggle of a check cell and the kind cycle.
    static qint32 ToggledSyncType(qint32 SyncType);
    static qint32 NextSyncType(qint32 SyncType);

    TMailAccount* Account() const;
    // The tree's node of a folder (invalid when not shown).
    QModelIndex NodeOf(TMailFolder* Folder) const;
    TMailFolder* FolderOf(const QModelIndex& Node) const;

    TDB* FDB = nullptr;
    qint64 FidAccount = 0;
    std::unique_ptr<TMailFolderView> FFolderView;
    // The Graph client of a Microsoft Graph account (null for IMAP).
    std::unique_ptr<TOutlookCom> FOutlookCom;
    bool FLoading = false;
    bool FClosing = false;
    bool FLoaded = false;
    // Milliseconds of the monotonic clock at the last kind click.
    qint64 FKindClickTime = -1000000;

    QLabel* Label1 = nullptr;
    QTreeView* FoldersVT = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // The server's mailbox list (the transfer engine's by default; tests
    // answer it).
    static inline std::function<void(TMailAccount& Account, QStringList& List, QChar& Separator)> ListFoldersHook;

    // The close message: a posted event that ends the dialog with its result
    // once the listing has returned.
    static constexpr int CloseMessage = 1025;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void LoadIMAP();
    // Brings the local folders in line with the mailbox's folder list and
    // stores that at once, whatever the user then answers.
    void LoadGraph();
    void BuildTree();
    void PostClose(int Result);

    TRemoteFoldersModel* FModel = nullptr;
    bool FShown = false;
};

// True when the dialog was closed with OK.
bool EditIMAPFolders(TDB& DB, qint64 idAccount);
