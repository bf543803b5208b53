/*
 * Runs the users dialog on objects in memory: FormShow merges the rows of the users table with the
 * server's logins into FUsers, and the items of UsersLB point back to those TUser objects. The
 * button and tick handlers work on the objects and items, and a user whose item is gone counts as
 * removed. OKBtnClick turns the result into rows, grants and logins, in an order that can be
 * undone up to the commit. While FChecking is set, UsersLBClickCheck ignores item changes. The
 * handlers need FUsers, so FormShow comes before them and FormHide ends their use.
 */
#include "admin/database/UsersDlg.h"

#include "admin/database/UserEditDlg.h"
#include "ai/host/windows/AIUsersDialogAI.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/schema/Database.h"
#include "core/items/User.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <bit>
#include <exception>

namespace {

// Holds the TUser address as an integer. The role next to it, Qt::UserRole, holds idUser, which
// cannot identify new users because they share the number 0.
constexpr int UserPointerRole = Qt::UserRole + 1;

// Unticked users in grey, the text 2 pixels in and 1 down.
class TUsersDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the text colour is taken from the disabled palette; the item itself stays enabled, so a
    // grey user can still be selected, edited and ticked.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.data(Qt::CheckStateRole).toInt() != Qt::Checked)
            Option->palette.setColor(QPalette::Text, Option->palette.color(QPalette::Disabled, QPalette::Text));
    }
    // The row is at least the font height plus 3 pixels: with a font 15 high a hint of 16 becomes
    // 18, while a hint of 20 stays.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(size.height(), QFontMetrics(Option.font).height() + 3));
        return size;
    }
};

// The button gets no caption here, only its text number negated as the tag (12 becomes -12).
// FormShow calls LocalizeComponent on the dialog later.
QPushButton* UsersButton(QWidget* Parent, const char* Name, int TextID) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    SetTag(button, -TextID);
    return button;
}

} // namespace

// Builds the widgets and loads nothing. The database is kept as a pointer, so it must outlive the
// dialog. The signals are connected last, so nothing done while building reaches a handler.
TUsersDialog::TUsersDialog(TDatabase& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("UsersDialog"));
    SetTag(this, -3440);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheet1 = new QWidget(PageControl);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* users = new QHBoxLayout(TabSheet1);
    UsersLB = new QListWidget(TabSheet1);
    UsersLB->setObjectName(QStringLiteral("UsersLB"));
    // Sorting moves items when one is added or renamed, so a row number is no lasting key to a
    // user; UserItem searches by pointer instead.
    UsersLB->setSortingEnabled(true);
    // A view does not own its delegate; the parent given here deletes it.
    UsersLB->setItemDelegate(new TUsersDelegate(UsersLB));
    users->addWidget(UsersLB, 1);
    auto* side = new QVBoxLayout;
    AddBtn = UsersButton(TabSheet1, "AddBtn", 12);
    EditBtn = UsersButton(TabSheet1, "EditBtn", 3452);
    DeleteBtn = UsersButton(TabSheet1, "DeleteBtn", 13);
    side->addWidget(AddBtn);
    side->addWidget(EditBtn);
    side->addWidget(DeleteBtn);
    side->addStretch();
    users->addLayout(side);
    TabSheet2 = new QWidget(PageControl);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* connected = new QVBoxLayout(TabSheet2);
    ConUsersLB = new QListWidget(TabSheet2);
    ConUsersLB->setObjectName(QStringLiteral("ConUsersLB"));
    connected->addWidget(ConUsersLB);
    PageControl->addTab(TabSheet1, GetLangStr(3440));
    PageControl->addTab(TabSheet2, GetLangStr(3453));
    layout->addWidget(PageControl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = UsersButton(this, "OKBtn", 10);
    OKBtn->setDefault(true);
    CancelBtn = UsersButton(this, "CancelBtn", 11);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(UsersLB, &QListWidget::currentItemChanged, this, [this] { UsersLBClick(); });
    connect(UsersLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) { UsersLBClickCheck(Item); });
    connect(UsersLB, &QListWidget::itemDoubleClicked, this, [this] { EditBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    // The connected users are read again each time the second page is opened, not when the dialog
    // loads.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index == 1) TabSheet2Show();
    });
    // When OKBtnClick throws, accept() is not reached, so the dialog stays open for another try
    // unless OKBtnClick closed it itself.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

// Defined here and not in the header because FUsers is a unique_ptr to a type that is only
// declared there; deleting it needs the full type.
TUsersDialog::~TUsersDialog() = default;

void TUsersDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        // ShowUsersDialog loads before showing, so that a failure of the
        // server reaches its caller; a dialog shown otherwise loads here.
        if (!FUsers) FormShow();
    }
}

void TUsersDialog::hideEvent(QHideEvent* Event) {
    // FShown pairs this with showEvent, so FormHide runs once for each showing.
    if (FShown) {
        FShown = false;
        FormHide();
    }
    TParentModalForm::hideEvent(Event);
}

// Gives nullptr for no item, so callers can pass currentItem() of an empty list unchecked. The
// item does not own the user: the pointer holds only as long as the user is in FUsers.
TUser* TUsersDialog::ItemUser(const QListWidgetItem* Item) const {
    return Item ? reinterpret_cast<TUser*>(Item->data(UserPointerRole).value<quintptr>()) : nullptr;
}

// A result of nullptr has a meaning of its own: OKBtnClick reads it as "removed by
// DeleteBtnClick".
QListWidgetItem* TUsersDialog::UserItem(const TUser* User) const {
    for (int i = 0; i < UsersLB->count(); ++i)
        if (ItemUser(UsersLB->item(i)) == User) return UsersLB->item(i);
    return nullptr;
}

void TUsersDialog::AddItem(TUser* User) {
    // The old value is put back instead of false because FormShow calls this in a loop with
    // FChecking already set, while AddBtnClick calls it with the flag clear.
    const bool checking = FChecking;
    FChecking = true;
    auto* item = new QListWidgetItem(User->Name());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, User->idUser());
    item->setData(UserPointerRole, QVariant::fromValue(reinterpret_cast<quintptr>(User)));
    // Active() has three values here: 1 is ticked, 0 (inactive) and -1 (no login yet) both show
    // unticked.
    item->setCheckState(User->Active() == 1 ? Qt::Checked : Qt::Unchecked);
    UsersLB->addItem(item);
    FChecking = checking;
}

void TUsersDialog::FormShow() {
    LocalizeComponent(this);
    PageControl->setTabText(0, GetLangStr(3440));
    PageControl->setTabText(1, GetLangStr(3453));
    // The connection's own login; never logged.
    FSecurityService = NewUsersSecurityService(FDB->DBParams().Lines(), ExtractDBServer(FDB->DatabaseName()));
    FUsers = std::make_unique<TUserList>(*FDB);
    FUsers->Load();

    // Matches logins to rows by name and notes in FBName that the login exists. With rows BOB and
    // CAROL and logins BOB and DAVE, BOB gets its FBName, DAVE becomes a new entry without a row,
    // and CAROL keeps an empty FBName.
    for (const QString& login : ListLogins(*FSecurityService)) {
        TUser* user = FUsers->FindUser(login);
        if (!user) {
            user = FUsers->AddNew();
            user->SetName(login);
        }
        user->FBName = login;
    }

    FChecking = true;
    UsersLB->clear();
    for (qsizetype i = 0; i < FUsers->Count(); ++i) {
        TUser* user = FUsers->Get(i);
        // A row without a login is marked -1, whatever the table says, so it shows unticked and
        // ticking it asks for a password.
        if (user->FBName.isEmpty()) user->SetActive(-1);
        AddItem(user);
    }
    FChecking = false;
    if (UsersLB->count() > 0) UsersLB->setCurrentRow(0);
    if (FAI) FAI->Attach(UsersLB, DeleteBtn);
    // On an empty list no change of the current item arrives, so the buttons are set here as well.
    UsersLBClick();
}

// The items go before FUsers, since they hold raw pointers to its users.
void TUsersDialog::FormHide() {
    FSecurityService.reset();
    FChecking = true;
    UsersLB->clear();
    FChecking = false;
    FUsers.reset();
}

void TUsersDialog::UsersLBClick() {
    const TUser* user = ItemUser(UsersLB->currentItem());
    EditBtn->setEnabled(user != nullptr);
    // User 1 can be neither deleted here nor unticked in UsersLBClickCheck.
    DeleteBtn->setEnabled(user && user->idUser() != 1);
    if (FAI) FAI->Selected();
}

// With FEditUser set the modal editor is never opened, so the handlers can run without anyone to
// answer it.
bool TUsersDialog::EditUser(TUser& User, bool NeedPassword) {
    if (FEditUser) return FEditUser(User, NeedPassword);
    return ShowUserEditDialog(User, NeedPassword, this);
}

// itemChanged arrives for a new text as well as for a tick, and the calls below that set the text
// or the tick raise it again. FChecking stops that recursion.
void TUsersDialog::UsersLBClickCheck(QListWidgetItem* Item) {
    if (FChecking || !Item) return;
    TUser* user = ItemUser(Item);
    if (!user) return;
    FChecking = true;
    if (Item->checkState() == Qt::Checked) {
        // A user without a login gets one at OK, which needs a password.
        if (user->Active() == -1 && user->Password.isEmpty()) {
            // Cancelling the editor takes the tick back; otherwise OK would meet an active user
            // with neither a login nor a password to make one.
            if (!EditUser(*user, true)) Item->setCheckState(Qt::Unchecked);
            else Item->setText(user->Name());
        }
    } else if (user->idUser() == 1) {
        Item->setCheckState(Qt::Checked);
    }
    FChecking = false;
    UsersLB->viewport()->update();
}

void TUsersDialog::AddBtnClick() {
    TUser* user = FUsers->AddNew();
    user->SetActive(-1);
    if (!EditUser(*user, false)) {
        // Remove takes an index, so the cancelled user is looked up by pointer. Left in FUsers
        // without an item, it would be treated as a removed user at OK.
        for (qsizetype i = 0; i < FUsers->Count(); ++i)
            if (FUsers->Get(i) == user) {
                FUsers->Remove(i);
                break;
            }
        return;
    }
    AddItem(user);
    // AddItem returns nothing and sorting may have placed the item on any row. The user is at -1
    // and so came in unticked; the tick is set under FChecking so that UsersLBClickCheck leaves it
    // alone.
    QListWidgetItem* item = UserItem(user);
    FChecking = true;
    item->setCheckState(Qt::Checked);
    FChecking = false;
    UsersLB->setCurrentItem(item);
    UsersLBClick();
}

void TUsersDialog::EditBtnClick() {
    QListWidgetItem* item = UsersLB->currentItem();
    TUser* user = ItemUser(item);
    if (!user) return;
    // True means that FAI has dealt with the edit itself; the normal editor is then not opened and
    // only the buttons are brought up to date.
    if (FAI && FAI->Edit()) {
        UsersLBClick();
        return;
    }
    if (EditUser(*user, false)) item->setText(user->Name());
}

void TUsersDialog::DeleteBtnClick() {
    QListWidgetItem* item = UsersLB->currentItem();
    TUser* user = ItemUser(item);
    // Tested here too, so the rule for user 1 does not rest on the button being disabled.
    if (!user || user->idUser() == 1) return;
    if (FAI && FAI->Delete()) {
        UsersLBClick();
        return;
    }
    // The user stays in the list of users and goes at OK.
    delete UsersLB->takeItem(UsersLB->row(item));
    UsersLBClick();
}

void TUsersDialog::TabSheet2Show() {
    // The query gives one line for each pair of user and process: a user connected from two
    // processes is listed twice.
    ConUsersLB->clear();
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select UserName from Connections group by UserName,RemotePID /*$NoCr*/"));
    q.ExecQuery();
    while (!q.Eof()) {
        ConUsersLB->addItem(q.Fields(0).AsString().trimmed());
        q.Next();
    }
    q.Close();
}

void TUsersDialog::OKBtnClick() {
    const auto step = [this](const char* Name) {
        if (FOKStepHook) FOKStepHook(Name);
    };
    struct TPlan {
        TUser* User;
        QListWidgetItem* Item; // nullptr: removed from the list
    };
    // The plan is fixed once, so the checks, the rows and the logins all go over the same users
    // with the same items.
    std::vector<TPlan> plan;
    for (qsizetype i = 0; i < FUsers->Count(); ++i) {
        TUser* user = FUsers->Get(i);
        // Skipped users must be left out entirely: in the plan without an item they would be
        // deleted.
        if (FAI && FAI->Skips(user->idUser())) continue;
        plan.push_back({user, UserItem(user)});
    }

    // Everything that can be known before a change is checked first: the
    // names (identifiers of the grants, each once) and the free user bits.
    QStringList names;
    int newRows = 0;
    for (const TPlan& p : plan) {
        // Removed users take no part in the checks of names and bits.
        if (!p.Item) continue;
        if (!IsValidUserName(p.User->Name())) throw EVexaError(GetLangStr(3469));
        if (names.contains(p.User->Name())) throw EVexaError(GetLangStr(3468));
        names << p.User->Name();
        // Only ticked new users count, because a new user left unticked is not stored below and
        // takes no bit. With 62 bits used, two such users pass and a third raises the error.
        if (p.User->idUser() == 0 && p.Item->checkState() == Qt::Checked) ++newRows;
    }
    if (newRows > 64 - std::popcount(FUsers->UsedMask())) throw EVexaError(QStringLiteral("No free user bit"));
    step("checked");

    // The rows and rights in one transaction; then the logins to add and
    // the passwords; then the commit. A failure rolls back and removes the
    // logins added here; logins go only after the commit, so a failed OK
    // never leaves a row without its login. Storing marks the users stored
    // and hands out the new users' bits at once: a rollback puts that back,
    // so that OK pressed again writes every change once and a new user
    // takes one bit.
    QStringList added;
    QStringList toDelete;
    const TUserListState before = FUsers->SaveState();
    try {
        TWriteTransaction tr(*FDB);
        for (const TPlan& p : plan) {
            TUser* user = p.User;
            if (!p.Item) {
                // A user added and removed again before OK has no row, so there is nothing to
                // delete.
                if (user->idUser() > 0) FDB->DeleteUser(user->idUser(), user->Mask());
                continue;
            }
            const bool active = p.Item->checkState() == Qt::Checked;
            user->SetActive(active ? 1 : 0);
            const bool stored = user->idUser() > 0;
            // An unticked user with a row is stored as inactive and loses its rights, but keeps
            // row and login; an unticked user without a row is not written at all.
            if (stored || active) user->Store(true);
            if (active)
                FDB->Grant(user->Name(), user->EditCategory(), user->EditContField(), user->EditNoteIcon(), true);
            else if (stored)
                FDB->Revoke(user->Name());
        }
        step("rows");
        for (const TPlan& p : plan) {
            TUser* user = p.User;
            if (!p.Item) {
                // This also covers a login that never had a row: taking it off the list removes
                // the login alone.
                if (!user->FBName.isEmpty()) toDelete << user->FBName;
                continue;
            }
            const bool hasLogin = !user->FBName.isEmpty();
            // Without a typed password the login is not touched, and an unticked user without a
            // login does not get one.
            if (user->Password.isEmpty() || !(hasLogin || p.Item->checkState() == Qt::Checked)) continue;
            // A rename makes a second login and drops the first later. For BOB renamed to ROB, ROB
            // is added now and BOB is deleted after the commit; if something fails before that,
            // ROB is deleted and BOB still works.
            if (hasLogin && user->FBName != user->Name()) {
                AddLogin(*FSecurityService, user->Name(), user->Password);
                added << user->Name();
                toDelete << user->FBName;
            } else if (!hasLogin) {
                AddLogin(*FSecurityService, user->Name(), user->Password);
                added << user->Name();
            } else {
                ChangeLoginPassword(*FSecurityService, user->Name(), user->Password);
            }
        }
        step("logins");
        step("commit");
        tr.Commit();
    } catch (...) {
        // The transaction is local to the try block and thus already destroyed here, so rows are
        // dealt with before logins. Each deletion has its own try, so one failure neither stops
        // the others nor replaces the first error, which is thrown on at the end.
        FUsers->RestoreState(before);
        for (const QString& login : added) {
            try {
                DeleteLogin(*FSecurityService, login);
            } catch (const std::exception& e) {
                AddLog(QStringLiteral("Users: the login %1 added before the failure stays: %2")
                               .arg(login, QString::fromUtf8(e.what())));
            }
        }
        throw;
    }
    // After the commit: the logins of removed users and the old names of
    // renamed ones. The rows are stored by then and a new user's number is
    // not known here, so OK pressed again would store the new users a
    // second time: a failure here is shown, but the dialog closes, after
    // trying every other login. A login that stays shows without its row
    // the next time.
    std::exception_ptr failure;
    for (const QString& login : toDelete) {
        try {
            DeleteLogin(*FSecurityService, login);
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Users: the login %1 of a removed or renamed user stays: %2")
                           .arg(login, QString::fromUtf8(e.what())));
            // Only the first failure is kept for the caller; later ones are found in the log.
            if (!failure) failure = std::current_exception();
        }
    }
    // The throw skips the accept() of the OK button's handler, so it is called here, after the
    // last use of the security service.
    if (failure) {
        accept();
        std::rethrow_exception(failure);
    }
}

// FAI must be set before FormShow, which attaches it to the list. False therefore means either
// that Open gave nothing or that the dialog was not closed with OK.
bool ShowUsersDialog(TDatabase& DB) {
    TUsersDialog dialog(DB, nullptr);
    dialog.FAI = TAIUsersDialogAI::Open(&dialog);
    if (!dialog.FAI) return false;
    dialog.FormShow();
    return dialog.ShowParentModal() == mrOk;
}
