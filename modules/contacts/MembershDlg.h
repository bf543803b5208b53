#pragma once
// TMembershDialog: the groups an item can belong to as a tree with check
// marks. For a contact the roots are the contact accounts with their groups
// (and the collected addresses when they apply); the contact belongs to one
// account, or is a collected address, and to any groups of that account.
// For a password entry the tree holds the password groups. OK writes the
// changed memberships in one write transaction; groups can be added, edited
// and deleted on the way. The opening functions own the dialog.

#include "core/utils/ItemID.h"
#include "ui/foundation/Forms.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class TAccountList;
class TContact;
class TDB;
class TView;
class TVexaItem;
class TVexaItemList;

class TMembershDialog : public TParentModalForm {
public:
    explicit TMembershDialog(QWidget* Owner, TDB& DB);
    ~TMembershDialog() override;

    QString FidItem;
    TItemType FItemType = itContact;
    std::unique_ptr<TView> FView;
    std::unique_ptr<TAccountList> FAccounts;
    qint32 FidAccount = 0;
    TContact* FContact = nullptr;
    bool FCollectedAdr = false;
    int FXPos = -1, FYPos = -1;
    // Whether the collected-addresses node was checked at OK.
    bool FCollectedAtOK = false;

    QToolButton *AddBtn = nullptr, *EditBtn = nullptr, *DeleteBtn = nullptr;
    QTreeView* GroupsVT = nullptr;
    QStandardItemModel* FModel = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    bool ContactMode() const { return FItemType == itContact; }
    void Fill();
    void UpdateButtons();
    void AddBtnClick();
    void EditBtnClick();
    // ToTrash false: deleted outright (Shift held).
    void DeleteBtnClick(bool ToTrash);
    void OKBtnClick();

    // The check item (main column) of a node, and the node of a row's
    // check item.
    QStandardItem* CheckItem(const QModelIndex& Node) const;
    // The collected-addresses node; null when the tree has none.
    QStandardItem* CollectedNode() const;
    bool CollectedChecked() const;
    // The account of a root node, the group of a group node; null else.
    TVexaItem* NodeGroup(QStandardItem* Check) const;

    // The modal editor of a group (default: the main window's), true when
    // it was saved; tests put fakes in.
    static std::function<bool(TDB& DB, qint64 ID, TItemType Kind)>& EditGroupModalHook();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TVexaItemList* Groups() const;
    QStringList GroupMembers(TVexaItem& Group) const;
    void NodeChecked(QStandardItem* Check);
    void SetChecked(QStandardItem* Check, bool Checked);
    void UncheckBelow(QStandardItem* Check);
    QStandardItem* AddNode(QStandardItem* Parent, const QString& Text, TVexaItem* Group, bool IsAccount, void* Account,
                           bool Checked);
    int Message(const QString& Text, const QString& Caption, int Flags);
    // The check marks of the tree by node ("a" and the id for an account,
    // "c" for the collected addresses, the id for a group), so that the
    // user's choices outlive a refill after the group commands.
    QHash<QString, bool> CheckStates() const;
    void RestoreCheckStates(const QHash<QString, bool>& States);
    QString CheckKey(QStandardItem* Check) const;

    TDB& FDB;
    bool FShown = false;
    bool FChecking = false;
};

// Contact mode: true on OK; the contact's account and group names follow
// the choice and CollectedAdr tells whether it is a collected address now.
// The caller stores the contact; the memberships are stored already. X and
// Y place the dialog (-1: the remembered bounds).
bool ShowContactMembership(QWidget* Owner, TContact& Contact, bool& CollectedAdr, int X, int Y);
// Password mode: true on OK; the memberships are stored already.
bool ShowPassEntryMembership(QWidget* Owner, qint64 idPassEntry);
