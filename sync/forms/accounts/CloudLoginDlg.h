#pragma once
// The way in to the maker's cloud: the borderless sign-in dialog that checks
// a login against the cloud's WebDAV root, the small dialog that picks the
// item kinds of the new account, and the routines that turn a sign-in into
// a "Vexa Cloud" sync profile. Each dialog is made for one call.

#include "core/items/SyncInfo.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in dialog's painted buttons (sign in, forgotten password, create
// account) with the colours of their states.
class TCloudLoginButton : public QAbstractButton {
public:
    TCloudLoginButton(QWidget* Parent, bool SignIn, bool Flat);
    bool Flat() const { return FFlat; }
    // Tests paint a state without a mouse.
    void SetHotForTesting(bool Hot) { FHotForTesting = Hot; }
    struct TColors {
        QColor Fill;  // the sign-in button's rounded rectangle
        QColor Text;  // the caption
        QColor Frame; // the other two buttons' frame while hot; invalid otherwise
    };
    TColors Colors(bool Hot) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FSignIn;
    bool FFlat;
    bool FHotForTesting = false;
};

class TCloudLoginDialog : public QDialog {
public:
    explicit TCloudLoginDialog(QWidget* Parent = nullptr);
    ~TCloudLoginDialog() override;

    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* UserNameLbl = nullptr;
    QLabel* PasswordLbl = nullptr;
    QLineEdit* UserNameEd = nullptr;
    QLineEdit* PasswordEd = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* NameErrLab = nullptr;
    QLabel* PassErrLab = nullptr;
    QAbstractButton* OptionsBtn = nullptr;
    QAbstractButton* CloseBtn = nullptr;
    TCloudLoginButton* LoginBtn = nullptr;
    TCloudLoginButton* ForgotBtn = nullptr;
    TCloudLoginButton* CreateAccBtn = nullptr;

    TItemTypes FItemTypes = 0;
    bool FLocalAccount = true;

    void FormShow();
    void LoginBtnClick();
    void ForgotBtnClick();
    void CreateAccBtnClick();
    void OptionsBtnClick();
    void CloseBtnClick();
    void Panel2MouseDown();
    // Whether a sign-in check runs (the dialog waits for it).
    bool Checking() const { return FChecking; }
    // Whether the last press of the drag strip started a window move.
    bool DragStarted() const { return FDragStarted; }

    // Tests: how long the check may take at most (milliseconds).
    static int& CheckTimeoutMs();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void reject() override;

private:
    bool FChecking = false;
    bool FDragStarted = false;
};

class TCloudOptionsDialog : public QDialog {
public:
    explicit TCloudOptionsDialog(QWidget* Parent = nullptr);

    QLabel* Label1 = nullptr;
    QCheckBox* TasksCB = nullptr;
    QCheckBox* ToDosCB = nullptr;
    QCheckBox* NotesCB = nullptr;
    QCheckBox* ContCB = nullptr;
    QCheckBox* PassCB = nullptr;
    QCheckBox* LocalAccCB = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// The five kinds the cloud synchronises: contacts, notes, events, to-dos,
// password entries (1053).
inline constexpr TItemTypes CloudItemTypes = 1053;

bool ShowCloudLogin(QString& Login, QString& Password, TItemTypes& ItemTypes, bool& LocalAccount);
bool ShowCloudOptions(TItemTypes& ItemTypes, bool& LocalAccount);
// The sign-in without options (the backup page); Login and Password hold
// the checked values after true.
bool AskCloudLogin(QString& Login, QString& Password);
// Sign-in, then the "Vexa Cloud" profile on the program's connection and
// its first run; false (and nothing made) on cancel.
bool AddCloudAccount();

// The first run of a new profile: its start and the scheduler's reload;
// tests record it instead.
std::function<void(qint32 idProfile)>& CloudFirstRun();

// The browser hand-off of the cloud dialogs' pages (the store's checkout,
// the forgotten-password page) and the cloud set-up wizard; the program's
// own unless tests replace them.
struct TCloudDialogTargets {
    std::function<void(const QString& URL)> OpenPage;
    std::function<void()> ShowCloudWizard;
};
TCloudDialogTargets& CloudDialogTargets();
// The store's checkout page of the cloud subscription; empty when no store is set.
QString CloudCheckoutURL();
