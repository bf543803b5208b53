#pragma once
// The users of a server database: each is a server login (the server's
// security database, through the services manager) and a row of the users
// table with its bit in the items' access masks and its rights. The dialog
// lists, adds, edits, deletes, activates and deactivates them and shows who
// is connected; nothing is written before OK, which keeps the two places
// agreeing when a step fails.

#include "admin/database/UsersLogins.h"
#include "ui/foundation/Forms.h"

#include <QStringList>
#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class TAIUsersDialogAI;
class TDatabase;
class TUser;
class TUserList;

class TUsersDialog : public TParentModalForm {
public:
    explicit TUsersDialog(TDatabase& DB, QWidget* Owner = nullptr);
    ~TUsersDialog() override;

    void FormShow();
    void FormHide();
    void UsersLBClick();
    void UsersLBClickCheck(QListWidgetItem* Item);
    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void TabSheet2Show();
    // Writes both places; raises on a failure after undoing what it could
    // (see the .cpp). A failure after the commit closes the dialog too.
    void OKBtnClick();

    TUser* ItemUser(const QListWidgetItem* Item) const;
    QListWidgetItem* UserItem(const TUser* User) const;

    TDatabase* FDB;
    TSecurityServicePtr FSecurityService;
    std::unique_ptr<TUserList> FUsers;
    TAIUsersDialogAI* FAI = nullptr;
    // Tests: called at each step of OK ("checked", "rows", "logins",
    // "commit"); an exception thrown there is a failure of that step.
    std::function<void(const char* Step)> FOKStepHook;
    // Tests: the editor instead of the modal one (true = OK).
    std::function<bool(TUser& User, bool NeedPassword)> FEditUser;

    QTabWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QListWidget* UsersLB = nullptr;
    QListWidget* ConUsersLB = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    bool EditUser(TUser& User, bool NeedPassword);
    void AddItem(TUser* User);
    bool FShown = false;
    bool FChecking = false;
};

// False without showing when the AI user cannot be read; else whether the
// dialog closed with OK.
bool ShowUsersDialog(TDatabase& DB);
