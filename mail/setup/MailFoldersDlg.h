#pragma once
// The choice of the mail folders the Today page shows: a tree of the
// accounts (those with folders of their own) and their folders, each with a
// tick box for the folder's InToday flag. OK stores the folders of every
// account in one transaction.

#include <QDialog>
#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDB;
class TMailFolderView;

class TMailFoldersDialog : public QDialog {
public:
    explicit TMailFoldersDialog(TDB& DB, QWidget* Parent = nullptr);
    ~TMailFoldersDialog() override;

    TDB* FDB;
    std::unique_ptr<TMailFolderView> FFolderView;

    QTreeWidget* FoldersVT;
    QPushButton *OKBtn, *CancelBtn;

    void Fill();
    // OK is enabled while at least one folder is ticked.
    void UpdateOK();
    void OKClick();
};

// Modal on DB; true on OK.
bool ShowMailFoldersDialog(TDB& DB);
