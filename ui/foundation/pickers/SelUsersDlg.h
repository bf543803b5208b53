#pragma once
// The picker of the users an item is shared with: the other users of the
// database on the left, the chosen ones on the right, or everybody. Run by
// SelectUsers, which owns the dialog for the call.

#include "ui/foundation/Forms.h"

#include <QtGlobal>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDB;
class TUserInfoList;
struct TUserInfo;

class TSelUsersDialog : public TParentModalForm {
public:
    explicit TSelUsersDialog(QWidget* Owner = nullptr);
    ~TSelUsersDialog() override;

    QLabel* Label1;
    QListWidget* AllUsersLB;
    QListWidget* SelUsersLB;
    QRadioButton* AllRB;
    QRadioButton* SelectedRB;
    QPushButton* SelectBtn;
    QPushButton* UnselBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The database's users, loaded once per dialog; the list entries point
    // into it.
    std::unique_ptr<TUserInfoList> FUsers;
    bool FChanged = false;

    // Fills both lists for Mask (-1 everybody) from DB, leaving out the
    // connected user.
    void Fill(TDB& DB, qint64 Mask);
    // The mask the dialog stands for: -1 for everybody, else OwnMask with the
    // bits of the chosen users.
    qint64 ResultMask(quint64 OwnMask) const;

    void SelectBtnClick();
    void UnselBtnClick();
    void SelectedRBClick();

private:
    void AddEntry(QListWidget* List, TUserInfo* User);
};

// True only when the user confirmed a change; then Mask (-1 everybody) and
// the program's last shared mask are written.
bool SelectUsers(QWidget* Owner, qint64& Mask);
