#pragma once
// The mail accounts dialog: the accounts of the database in their order,
// the default one drawn bold; accounts are added through the account wizard
// and edited in the account editor (each stores its account at once), while
// the order, the default and deletions wait for OK. Made and freed by
// ShowAccountsDialog; the dialog owns its account list.

#include <QDialog>
#include <QtGlobal>
#include <memory>

class QListWidget;
class QPushButton;
class TDB;
class TMailAccount;
class TMailAccountList;

class TAccountsDialog : public QDialog {
public:
    explicit TAccountsDialog(QWidget* Parent = nullptr);
    ~TAccountsDialog() override;

    void FormShow();
    void UpdateAccountTexts();
    void AccountsLBClick();
    void AccountsLBDblClick();
    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void SetDefBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    // Stores deletions, order and default; the dialog then closes with OK.
    void OKBtnClick();

    // The account of a line.
    TMailAccount* AccountAt(int Row) const;
    // Waits at most this long for the workers of a deleted account to end.
    static inline int WorkerWaitMs = 10000;

    TDB* FDB = nullptr;
    std::unique_ptr<TMailAccountList> FAccounts;
    qint64 FDefAccount = 0;

    QListWidget* AccountsLB = nullptr;
    QPushButton *AddBtn = nullptr, *EditBtn = nullptr, *DeleteBtn = nullptr, *SetDefBtn = nullptr,
                *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void AddLine(TMailAccount* Account);
    void MoveLine(int Delta);
    bool FShown = false;
};

// True when the dialog was closed with OK.
bool ShowAccountsDialog(TDB& DB);
