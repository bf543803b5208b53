// The membership dialog: the groups tree with its check rules, the group
// commands, and OK writing the changed memberships in one transaction.
#include "modules/contacts/MembershDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/PassEntry.h"
#include "core/items/View.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContGroupEditDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <unordered_map>

namespace {

// What a node stands for, on its check item.
constexpr int MembershKindRole = Qt::UserRole + 120;
// The number is stored on the check item when the node is made. CheckKey and CollectedNode read it
// back to tell the nodes apart.
enum TMembershNodeKind { mnkGroup = 0, mnkAccount = 1, mnkCollected = 2 };

QToolButton* MembershButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Icon) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setIcon(Parent->style()->standardIcon(Icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// One hook for the whole program, empty until a caller assigns to the reference. When set, it
// takes the place of the group editors in MembershEditGroup.
std::function<bool(TDB& DB, qint64 ID, TItemType Kind)>& TMembershDialog::EditGroupModalHook() {
    static std::function<bool(TDB&, qint64, TItemType)> hook;
    return hook;
}

// Builds the widgets only. The opener sets the item, its type and the account on the finished
// object, and the groups are read when the dialog is shown.
TMembershDialog::TMembershDialog(QWidget* Owner, TDB& DB) : TParentModalForm(Owner), FDB(DB) {
    setObjectName(QStringLiteral("MembershDialog"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    AddBtn = MembershButton(this, "AddBtn", QStyle::SP_FileDialogNewFolder);
    EditBtn = MembershButton(this, "EditBtn", QStyle::SP_FileDialogDetailedView);
    DeleteBtn = MembershButton(this, "DeleteBtn", QStyle::SP_TrashIcon);
    top->addWidget(AddBtn);
    top->addWidget(EditBtn);
    top->addWidget(DeleteBtn);
    top->addStretch(1);
    outer->addLayout(top);
    GroupsVT = new QTreeView(this);
    GroupsVT->setObjectName(QStringLiteral("GroupsVT"));
    // Each row has two items: column 0 carries the group or account pointer and the child rows,
    // column 1 the text and the check mark. Code that walks the tree has to switch between the
    // two.
    FModel = new QStandardItemModel(0, 2, GroupsVT);
    GroupsVT->setModel(FModel);
    GroupsVT->header()->hide();
    // The narrow first column takes presses that toggle; the tree lines and
    // expand buttons are in the main column.
    GroupsVT->setTreePosition(1);
    GroupsVT->header()->setStretchLastSection(true);
    GroupsVT->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The press test in eventFilter uses the same 18, so the two must change together.
    GroupsVT->setColumnWidth(0, ScaleByDPI(18));
    GroupsVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    GroupsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GroupsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupsVT->setUniformRowHeights(true);
    if (const int row = ProgramRowMetrics().TreeRow; row > 0)
        GroupsVT->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(row));
    // Mouse presses reach the viewport and key presses reach the tree itself, hence a filter on
    // both.
    GroupsVT->viewport()->installEventFilter(this);
    GroupsVT->installEventFilter(this);
    outer->addWidget(GroupsVT, 1);
    AddOKCancelRow(this, outer, OKBtn, CancelBtn);
    setWindowTitle(GetLangStr(233));
    AddBtn->setText(GetLangStr(231));
    EditBtn->setText(GetLangStr(228));
    DeleteBtn->setText(GetLangStr(229));
    resize(ScaleByDPI(313), ScaleByDPI(367));

    // This signal also comes when code changes a mark, not just the user. NodeChecked therefore
    // relies on FChecking to ignore the changes it makes itself.
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) { NodeChecked(Item); });
    connect(GroupsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(GroupsVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    connect(GroupsVT, &QTreeView::doubleClicked, this, [this] { EditBtnClick(); });
    connect(AddBtn, &QToolButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QToolButton::clicked, this, [this] { EditBtnClick(); });
    connect(DeleteBtn, &QToolButton::clicked, this, [this] {
        // Holding Shift while clicking deletes without the trash, as Shift with the Delete key
        // does in the tree.
        DeleteBtnClick(!(QApplication::keyboardModifiers() & Qt::ShiftModifier));
    });
    // Drops the connections the OK button already has to this dialog, so that OK goes through
    // OKBtnClick alone. That handler can keep the dialog open when writing fails.
    disconnect(OKBtn, nullptr, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TMembershDialog::~TMembershDialog() {
    // The nodes hold bare pointers into the lists of FView and FAccounts, so they go while the
    // dialog and those lists are still whole.
    FModel->clear();
}

// ---- showing and hiding ------------------------------------------------------------------------

void TMembershDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // The setup runs once per showing. hideEvent resets the flag, so the next showing reads the
    // data again.
    if (FShown) return;
    QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("ContMembersh"));
    // A value of -1 means no position was asked for, and both must be given to count. Moving the
    // corner keeps the stored size.
    if (FXPos != -1 && FYPos != -1) bounds.moveTopLeft(QPoint(FXPos, FYPos));
    // Without valid stored bounds the size from the constructor stays.
    if (bounds.isValid()) setGeometry(FitRectToScreen(bounds));
    // Accounts are read for contacts only. Password groups have no account level in this tree.
    if (ContactMode()) {
        FView = std::make_unique<TGroupView>(FDB);
        FAccounts = std::make_unique<TAccountList>(FDB, itContact);
    } else {
        FView = std::make_unique<TPassGroupView>(FDB);
    }
    Fill();
    GroupsVT->setFocus();
    UpdateButtons();
    // Set last, so the resize caused by setGeometry above is not saved as if the user had made it.
    FShown = true;
}

void TMembershDialog::hideEvent(QHideEvent* Event) {
    TParentModalForm::hideEvent(Event);
    // The rows go before the view and the accounts they point into. The results the openers read
    // after closing are plain members and outlast this.
    FModel->removeRows(0, FModel->rowCount());
    FView.reset();
    FAccounts.reset();
    FShown = false;
}

void TMembershDialog::resizeEvent(QResizeEvent* Event) {
    TParentModalForm::resizeEvent(Event);
    if (!FShown) return;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // A size larger than the screen by more than 6 px is not stored: on a screen 1920 wide, 1926
    // is still kept and 1927 is not. If no screen area is known, the bounds are stored as they
    // are.
    if (screen.isEmpty() || (width() <= screen.width() + 6 && height() <= screen.height() + 6))
        Settings::Layout::SetWindowBounds(QStringLiteral("ContMembersh"), geometry());
}

// ---- the tree ----------------------------------------------------------------------------------

TVexaItemList* TMembershDialog::Groups() const {
    // Null before the first showing and after hiding, which Fill and the commands take as a reason
    // to do nothing.
    return FView ? FView->GetDataList() : nullptr;
}

QStringList TMembershDialog::GroupMembers(TVexaItem& Group) const {
    // The object's own class decides which list is read. An item that is neither kind of group has
    // no members and so shows unchecked.
    if (auto* contacts = dynamic_cast<TContactGroup*>(&Group)) return contacts->GetContacts();
    if (auto* passwords = dynamic_cast<TPassGroup*>(&Group)) return passwords->GetPassEntries();
    return {};
}

// Makes one row and returns its column 1 item, the one with the check mark. Whoever wants to
// append children needs the column 0 item of that row instead.
QStandardItem* TMembershDialog::AddNode(QStandardItem* Parent, const QString& Text, TVexaItem* Group, bool IsAccount,
                                        void* Account, bool Checked) {
    auto* node = new QStandardItem;
    node->setEditable(false);
    node->setData(QVariant::fromValue(TNodeObject{Group, static_cast<TAccount*>(Account)}), NodeObjectRole);
    node->setData(0, NodeMarkRole);
    auto* check = new QStandardItem(Text);
    check->setEditable(false);
    check->setCheckable(true);
    // The mark is set before the row joins the model, so it raises no change signal.
    check->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    // A group pointer makes it a group node, whatever IsAccount says. With neither a group nor the
    // account flag it is the node for collected addresses.
    check->setData(Group ? mnkGroup : (IsAccount ? mnkAccount : mnkCollected), MembershKindRole);
    const QList<QStandardItem*> row{node, check};
    if (Parent) Parent->appendRow(row);
    else FModel->appendRow(row);
    return check;
}

QStandardItem* TMembershDialog::CheckItem(const QModelIndex& Node) const {
    if (!Node.isValid()) return nullptr;
    return FModel->itemFromIndex(Node.siblingAtColumn(1));
}

QStandardItem* TMembershDialog::CollectedNode() const {
    // Fill appends the collected addresses after all accounts, so looking at the last top-level
    // row is enough. The kind is still tested, because that node is often absent and the last row
    // is then an account or a group.
    const int last = FModel->rowCount() - 1;
    QStandardItem* check = last >= 0 ? FModel->item(last, 1) : nullptr;
    return check && check->data(MembershKindRole).toInt() == mnkCollected ? check : nullptr;
}

bool TMembershDialog::CollectedChecked() const {
    QStandardItem* node = CollectedNode();
    return node && node->checkState() == Qt::Checked;
}

// Null for account nodes and for the collected addresses too, as they carry no group. Callers use
// that to tell groups from the rest.
TVexaItem* TMembershDialog::NodeGroup(QStandardItem* Check) const {
    if (!Check) return nullptr;
    return NodeObject(Check->index().siblingAtColumn(0)).Item;
}

// Reads the groups again and builds the whole tree from what they hold. Marks the user has set but
// not confirmed are lost here, so the commands take them with CheckStates before and put them back
// with RestoreCheckStates after.
void TMembershDialog::Fill() {
    TVexaItemList* groups = Groups();
    if (!groups) return;
    FView->Load(0);
    groups->LoadAll();
    FView->Sort();
    const QSignalBlocker block(FModel);
    FChecking = true;
    FModel->removeRows(0, FModel->rowCount());
    // Parents come before their children in the view's tree order.
    std::unordered_map<qint64, QStandardItem*> nodes;
    // Finds the node of a group's parent among those already added. A group whose parent is not
    // there gives null and goes under the account node, or to the top level for passwords.
    auto parentNode = [&nodes](TVexaItem* Group) -> QStandardItem* {
        const auto at = nodes.find(Group->idParent());
        return at == nodes.end() ? nullptr : at->second;
    };
    auto add = [&](QStandardItem* Under, TVexaItem* Group) {
        const bool checked = GroupMembers(*Group).contains(FidItem);
        QStandardItem* parent = parentNode(Group);
        // The map holds column 1 items, but children hang from column 0, hence the step to the
        // sibling.
        QStandardItem* check = AddNode(parent ? FModel->itemFromIndex(parent->index().siblingAtColumn(0)) : Under,
                                       Group->Subject(), Group, false, nullptr, checked);
        if (parent) GroupsVT->setExpanded(parent->index().siblingAtColumn(0), true);
        // Entered after the group's own row exists, so that the children that follow can find it.
        nodes[Group->idItem()] = check;
    };
    if (!ContactMode()) {
        for (qsizetype i = 0; i < groups->Count(); ++i) add(nullptr, groups->Get(i));
    } else {
        FAccounts->Load();
        for (qsizetype a = 0; a < FAccounts->Count(); ++a) {
            TAccount* account = FAccounts->Get(a);
            QStandardItem* root = AddNode(nullptr, account->GetName(), nullptr, true, account,
                                          account->idAccount() == FidAccount && !FCollectedAdr);
            QStandardItem* rootNode = FModel->item(root->row(), 0);
            // The full group list is walked once per account, which keeps the view's order within
            // each account.
            for (qsizetype i = 0; i < groups->Count(); ++i) {
                auto* group = static_cast<TContact*>(groups->Get(i));
                if (group->idAccount() == account->idAccount()) add(rootNode, group);
            }
            if (!account->Collapsed()) GroupsVT->setExpanded(rootNode->index(), true);
        }
        // The node for collected addresses appears only when the contact is one or comes from a
        // list of them. Otherwise the user has just the accounts to choose from.
        if (FCollectedAdr || (FContact && FContact->GetList().CollectedAdr()))
            AddNode(nullptr, GetLangStr(207), nullptr, false, nullptr, FCollectedAdr);
    }
    FChecking = false;
    GroupsVT->expandToDepth(-1);
    // Collapsed accounts stay collapsed.
    if (ContactMode() && FAccounts)
        for (int r = 0; r < FModel->rowCount(); ++r)
            if (TAccount* account = NodeObject(FModel->index(r, 0)).Account; account && account->Collapsed())
                GroupsVT->setExpanded(FModel->index(r, 0), false);
    GroupsVT->viewport()->update();
}

// ---- check rules -------------------------------------------------------------------------------

void TMembershDialog::SetChecked(QStandardItem* Check, bool Checked) {
    // Outside a section guarded by FChecking, a changed mark goes on to NodeChecked and the check
    // rules run. The press in the narrow column counts on that.
    Check->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Clears the marks of all descendants at any depth but leaves the given node alone. NodeChecked
// calls it with FChecking set, otherwise each cleared mark would start the rules again.
void TMembershDialog::UncheckBelow(QStandardItem* Check) {
    QStandardItem* node = FModel->itemFromIndex(Check->index().siblingAtColumn(0));
    if (!node) return;
    for (int r = 0; r < node->rowCount(); ++r) {
        QStandardItem* child = node->child(r, 1);
        if (!child) continue;
        SetChecked(child, false);
        UncheckBelow(child);
    }
}

// Names a node by id instead of by pointer, so a mark can be found again after Fill has made new
// nodes. Group 3 gives "3", account 3 gives "a3" and the collected addresses give "c"; the letter
// keeps a group and an account with the same number apart.
QString TMembershDialog::CheckKey(QStandardItem* Check) const {
    if (!Check) return {};
    switch (Check->data(MembershKindRole).toInt()) {
    case mnkGroup: {
        TVexaItem* group = NodeGroup(Check);
        return group ? QString::number(group->idItem()) : QString();
    }
    case mnkAccount: {
        const TAccount* account = NodeObject(Check->index().siblingAtColumn(0)).Account;
        return account ? u'a' + QString::number(account->idAccount()) : QString();
    }
    default: return QStringLiteral("c");
    }
}

QHash<QString, bool> TMembershDialog::CheckStates() const {
    QHash<QString, bool> states;
    // Goes down through the column 0 items, which have the children, and reads the marks from
    // column 1 beside them.
    const std::function<void(QStandardItem*)> visit = [&](QStandardItem* Node) {
        for (int r = 0; r < Node->rowCount(); ++r) {
            if (QStandardItem* check = Node->child(r, 1))
                if (const QString key = CheckKey(check); !key.isEmpty())
                    states.insert(key, check->checkState() == Qt::Checked);
            if (QStandardItem* child = Node->child(r, 0)) visit(child);
        }
    };
    visit(FModel->invisibleRootItem());
    return states;
}

void TMembershDialog::RestoreCheckStates(const QHash<QString, bool>& States) {
    // Set as they were: the check rules held when the user set them.
    FChecking = true;
    const std::function<void(QStandardItem*)> visit = [&](QStandardItem* Node) {
        for (int r = 0; r < Node->rowCount(); ++r) {
            if (QStandardItem* check = Node->child(r, 1)) {
                const auto at = States.constFind(CheckKey(check));
                // A node without a stored mark keeps the one Fill gave it. That covers groups that
                // were not in the tree when the marks were taken.
                if (at != States.constEnd()) SetChecked(check, *at);
            }
            if (QStandardItem* child = Node->child(r, 0)) visit(child);
        }
    };
    visit(FModel->invisibleRootItem());
    FChecking = false;
    GroupsVT->viewport()->update();
}

void TMembershDialog::NodeChecked(QStandardItem* Check) {
    // Marks on password groups are independent of each other, so no rule applies to them. In
    // contact mode FChecking stops the changes made below from coming back in here.
    if (FChecking || !Check || Check->column() != 1 || !ContactMode()) return;
    FChecking = true;
    const bool checked = Check->checkState() == Qt::Checked;
    const bool root = !Check->parent();
    // The top-level node that becomes the single chosen one, if this change picks a new one. While
    // it stays null, the other accounts are left alone.
    QStandardItem* chosen = nullptr;
    if (root) {
        if (checked) {
            chosen = Check;
        } else {
            bool other = false;
            // Looks for another marked top-level node. With accounts A marked and B not, taking
            // the mark off A finds none, and A is marked again.
            for (int r = 0; r < FModel->rowCount(); ++r)
                if (FModel->item(r, 1) != Check && FModel->item(r, 1)->checkState() == Qt::Checked) other = true;
            // One account, or the collected addresses, stays chosen.
            if (!other) SetChecked(Check, true);
            else UncheckBelow(Check);
        }
    } else if (checked) {
        QStandardItem* top = FModel->itemFromIndex(Check->index().siblingAtColumn(0));
        while (top->parent()) top = top->parent();
        QStandardItem* account = FModel->item(top->row(), 1);
        // A group marked under the account already chosen changes nothing else.
        if (account->checkState() != Qt::Checked) {
            SetChecked(account, true);
            chosen = account;
        }
    }
    // Say account A is chosen with group 5, and the user marks group 7 under account B. B becomes
    // marked, A and group 5 lose their marks, and 7 keeps its own. In this way the contact stays
    // in groups of one account.
    if (chosen)
        for (int r = 0; r < FModel->rowCount(); ++r) {
            QStandardItem* other = FModel->item(r, 1);
            if (other == chosen) continue;
            SetChecked(other, false);
            UncheckBelow(other);
        }
    FChecking = false;
    GroupsVT->viewport()->update();
}

bool TMembershDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == GroupsVT->viewport() && Event->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
        // A press in the narrow first column flips the mark of its row. Below the last row the
        // index is invalid and nothing happens. The event is not consumed, so the tree also
        // selects the row as usual.
        if (pos.x() < ScaleByDPI(18)) {
            if (QStandardItem* check = CheckItem(GroupsVT->indexAt(pos)))
                SetChecked(check, check->checkState() != Qt::Checked);
        }
    }
    if (Watched == GroupsVT && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Delete) {
            // Shift deletes without the trash. The key is consumed here, so the tree does not see
            // it.
            DeleteBtnClick(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return TParentModalForm::eventFilter(Watched, Event);
}

// ---- buttons -----------------------------------------------------------------------------------

void TMembershDialog::UpdateButtons() {
    const QModelIndex focused = GroupsVT->currentIndex();
    const QModelIndex first = FModel->index(0, 0);
    // In contact mode the first row is an account, not a group, so it can be neither edited nor
    // deleted. For passwords the first row is a group like the others.
    const bool isFirst = focused.isValid() && focused.siblingAtColumn(0) == first;
    EditBtn->setEnabled(focused.isValid() && (!ContactMode() || !isFirst));
    const QModelIndexList selected = GroupsVT->selectionModel()->selectedRows(0);
    // Deleting is barred when the first row is the only one selected. Selected together with
    // groups it does not block the button.
    DeleteBtn->setEnabled(!selected.isEmpty() && (!ContactMode() || !(selected.size() == 1 && selected[0] == first)));
}

int TMembershDialog::Message(const QString& Text, const QString& Caption, int Flags) {
    return ShowMessageBoxOwned(this, Text, Caption, Flags);
}

namespace {

// Tries the editors in a fixed order: the hook, the main window, then the contact group editor
// directly. A password group has no such last resort, so without a main window the answer is
// false, which the callers treat as not saved.
bool MembershEditGroup(TDB& DB, qint64 ID, TItemType Kind) {
    if (TMembershDialog::EditGroupModalHook()) return TMembershDialog::EditGroupModalHook()(DB, ID, Kind);
    if (auto* main = ShellMainWindow()) return main->EditItemModal(ID, Kind, false, QString());
    if (Kind == itContGroup) return EditContactGroupModal(DB, ID, false, false);
    ShellLog(QStringLiteral("Membership: no main window to edit group %1").arg(ID));
    return false;
}

} // namespace

void TMembershDialog::AddBtnClick() {
    TVexaItemList* groups = Groups();
    if (!groups) return;
    // The new group only lends its id; the editor creates it under that id.
    TVexaItem* fresh = nullptr;
    // The list's class decides which kind of group is made. Both kinds give an id, and the rest of
    // the method works with that alone.
    if (auto* contacts = dynamic_cast<TContactList*>(groups)) fresh = contacts->AddNew();
    else if (auto* passwords = dynamic_cast<TPassGroupList*>(groups)) fresh = passwords->AddNew();
    if (!fresh) return;
    const qint64 id = fresh->idItem();
    const bool saved = MembershEditGroup(FDB, id, ContactMode() ? itContGroup : itPassGroup);
    if (!saved) {
        // Without a saved group the placeholder must leave the list again. It is looked up by id,
        // as its place may have changed while the editor was open.
        if (const qsizetype at = groups->IndexOfItem(id); at >= 0) groups->Delete(at);
        return;
    }
    // The marks are taken before Fill. The new group is not in the tree yet, so it has no stored
    // mark and shows what Fill reads for it.
    const QHash<QString, bool> kept = CheckStates();
    Fill();
    RestoreCheckStates(kept);
    SelectNodesByIDs(GroupsVT, QString::number(id));
    UpdateButtons();
}

void TMembershDialog::EditBtnClick() {
    TVexaItem* group = NodeGroup(CheckItem(GroupsVT->currentIndex()));
    // Accounts and the collected addresses have no group, so a double click on them ends here.
    if (!group) return;
    // The id is taken now because Fill loads the groups again, after which the pointer must not be
    // used.
    const qint64 id = group->idItem();
    if (MembershEditGroup(FDB, id, ContactMode() ? itContGroup : itPassGroup)) {
        // The edited group shows what its editor stored; the others keep
        // the user's marks.
        QHash<QString, bool> kept = CheckStates();
        kept.remove(QString::number(id));
        Fill();
        RestoreCheckStates(kept);
    }
    UpdateButtons();
}

void TMembershDialog::DeleteBtnClick(bool ToTrash) {
    TVexaItemList* groups = Groups();
    if (!groups) return;
    // Two lists of the selection: every selected group, and those that may be deleted. Where they
    // differ, the user is told so before anything happens.
    const QStringList all = GetSelectedIDList(GroupsVT, groups, 0);
    const QStringList writable = GetSelectedIDList(GroupsVT, groups, 2);
    if (all.isEmpty()) return;
    if (all != writable) {
        // With none left to delete there is only a warning. If 4, 5 and 6 are selected and 5 is
        // not writable, the question has its own text, and a yes deletes 4 and 6.
        if (writable.isEmpty()) {
            Message(GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        if (Message(GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    } else if (Message(GetLangStr(235), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    try {
        // The list's delete holds its own write transaction: a failure has
        // rolled it back, and the groups stay in the list.
        groups->DeleteItems(writable.join(u','), ToTrash, false);
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
    const QHash<QString, bool> kept = CheckStates();
    Fill();
    RestoreCheckStates(kept);
    UpdateButtons();
}

void TMembershDialog::OKBtnClick() {
    // Compares every mark with what its group holds and writes only the differences, all before
    // the one Commit. The database is not touched by marks until this point, so Cancel has no
    // memberships to undo.
    std::vector<TVexaItem*> changed;
    try {
        TWriteTransaction write(FDB);
        std::function<void(QStandardItem*)> visit = [&](QStandardItem* Node) {
            for (int r = 0; r < Node->rowCount(); ++r) {
                QStandardItem* check = Node->child(r, 1);
                const bool checked = check && check->checkState() == Qt::Checked;
                if (TVexaItem* group = NodeGroup(check)) {
                    const bool holds = GroupMembers(*group).contains(FidItem);
                    // If the item is in groups 5 and 7 and the user leaves 7 and 9 marked, 5 loses
                    // it, 9 gets it, and 7 is not written.
                    if (checked != holds) {
                        if (auto* c = dynamic_cast<TContactGroup*>(group)) {
                            if (checked) c->AddContact(FidItem);
                            else c->DeleteContact(FidItem);
                            c->StoreContacts(true);
                        } else if (auto* p = dynamic_cast<TPassGroup*>(group)) {
                            if (checked) p->AddPassEntry(FidItem);
                            else p->DeletePassEntry(FidItem);
                            p->StorePassEntries(true);
                        }
                        changed.push_back(group);
                    }
                } else if (checked && check && Node == FModel->invisibleRootItem()) {
                    if (TAccount* account = NodeObject(check->index().siblingAtColumn(0)).Account)
                        FidAccount = account->idAccount();
                }
                if (QStandardItem* child = Node->child(r, 0)) visit(child);
            }
        };
        visit(FModel->invisibleRootItem());
        write.Commit();
        // Read now because hiding the dialog empties the tree, and the opener needs the answer
        // after that.
        FCollectedAtOK = CollectedChecked();
    } catch (const std::exception& e) {
        // The groups forget what did not reach the database.
        for (TVexaItem* group : changed) {
            if (auto* c = dynamic_cast<TContactGroup*>(group)) c->LoadContacts();
            else if (auto* p = dynamic_cast<TPassGroup*>(group)) p->LoadPassEntries();
        }
        ShowErrorMessage(QString::fromUtf8(e.what()));
        // The dialog stays open after a failure, with the user's marks still in the tree for
        // another try.
        return;
    }
    SetModalResult(mrOk);
}

// ---- opening -----------------------------------------------------------------------------------

bool ShowContactMembership(QWidget* Owner, TContact& Contact, bool& CollectedAdr, int X, int Y) {
    // A registered service replaces the dialog entirely. It is not given the position, and its
    // answer is returned as it is.
    if (TContEditServices& s = ContEditServices(); s.ShowContactMembership)
        return s.ShowContactMembership(Owner, Contact, CollectedAdr);
    TMembershDialog dialog(Owner, Contact.DB());
    // These must be set before the dialog is shown, as the showing reads them to build the tree
    // and mark the contact's account and groups.
    dialog.FidItem = QString::number(Contact.idItem());
    dialog.FItemType = itContact;
    dialog.FidAccount = Contact.idAccount();
    dialog.FContact = &Contact;
    dialog.FCollectedAdr = CollectedAdr;
    dialog.FXPos = X;
    dialog.FYPos = Y;
    const bool ok = dialog.ShowParentModal(X != -1 && Y != -1) == mrOk;
    if (!ok) return false;
    // The contact object is changed only after OK. The groups are already stored then, so the
    // group names can be worked out from the new memberships.
    Contact.SetidAccount(dialog.FidAccount);
    Contact.UpdateGroupNames();
    // The caller's flag and the time of the last change are touched only when the collected state
    // differs. A change of groups alone does not set that time here.
    if (dialog.FCollectedAtOK != CollectedAdr) {
        CollectedAdr = dialog.FCollectedAtOK;
        Contact.SetLastChanged(TDateTime::Now());
    }
    return true;
}

bool ShowPassEntryMembership(QWidget* Owner, qint64 idPassEntry) {
    TDB* db = MainDatabase();
    // Works on the main database, and without one there is nothing to show.
    if (!db) return false;
    TMembershDialog dialog(Owner, *db);
    dialog.FidItem = QString::number(idPassEntry);
    dialog.FItemType = ItemTypeOfID(idPassEntry);
    // An id that maps to a contact is still handled as a password entry, as this function is for
    // passwords and the contact type would bring in the accounts.
    if (dialog.FItemType == itContact) dialog.FItemType = itPassEntry;
    return dialog.ShowParentModal() == mrOk;
}
