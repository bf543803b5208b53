/*
 * Asks for a server, a file, a login and a password, and tests them before it accepts. FormShow
 * fills the lists from the settings, and each edit runs TextChange, which decides whether OK is
 * enabled. OKBtnClick splits the input into FServer and FFileName, checks the name that
 * ConnectionName joins from them, and writes the recent lists and the current login only when the
 * check succeeds. A failed check leaves the dialog open with its input. The window's place is
 * saved in done, on OK and on cancel alike.
 */
#include "admin/database/ConnectDlg.h"

#include "core/db/DB.h"
#include "core/db/schema/CheckDBConnect.h"
#include "core/db/schema/Database.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int ConnectListMax = 10;
// Limit for the login and the password alike. TextChange applies it again after the change to
// capitals.
constexpr int ConnectFieldMax = 30;
const QString ConnectBoundsKey = QStringLiteral("ConnectDlg");

// A stored entry is "login" or "login|password" and is split at its first bar: "SYSDBA|a|b" has
// the login "SYSDBA" and the password "a|b".
QString ConnectLoginPart(const QString& Entry) {
    const qsizetype bar = Entry.indexOf(u'|');
    return bar < 0 ? Entry : Entry.left(bar);
}

// The text without a leading pair of backslashes.
QString ConnectWithoutShare(const QString& Text) {
    return Text.startsWith(QStringLiteral("\\\\")) ? Text.mid(2) : Text;
}

QComboBox* ConnectCombo(QWidget* Parent, const char* Name) {
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(QString::fromLatin1(Name));
    combo->setEditable(true);
    // Otherwise Enter would add the typed text to the list; entries come only from the settings.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QLabel* ConnectLabel(QWidget* Parent, int TextID) {
    auto* label = new QLabel(Parent);
    // The negative text number is the tag under which LocalizeComponent finds the label.
    SetTag(label, -TextID);
    return label;
}

} // namespace

QStringList MovedToTop(const QStringList& List, const QString& Entry) {
    // Entry is already in the result when the cap is tested, so at most nine others follow. Moving
    // B to the top of A, B, C gives B, A, C; the comparison respects case.
    QStringList result{Entry};
    for (const QString& item : List)
        if (item != Entry && result.size() < ConnectListMax) result << item;
    return result;
}

TConnectDialog::TConnectDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ConnectDialog"));
    SetTag(this, -3313);
    auto* grid = new QGridLayout(this);
    ServerCB = ConnectCombo(this, "ServerCB");
    SelServerBtn = new QPushButton(QStringLiteral("..."), this);
    SelServerBtn->setObjectName(QStringLiteral("SelServerBtn"));
    // No browser of the network's computers here: servers come from the
    // recent list or are typed.
    SelServerBtn->hide();
    FileCB = ConnectCombo(this, "FileCB");
    LoginCB = ConnectCombo(this, "LoginCB");
    LoginCB->lineEdit()->setMaxLength(ConnectFieldMax);
    PasswordEd = new QLineEdit(this);
    PasswordEd->setObjectName(QStringLiteral("PasswordEd"));
    PasswordEd->setEchoMode(QLineEdit::Password);
    PasswordEd->setMaxLength(ConnectFieldMax);
    RememberPassCB = new QCheckBox(this);
    RememberPassCB->setObjectName(QStringLiteral("RememberPassCB"));
    SetTag(RememberPassCB, -3318);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);

    grid->addWidget(ConnectLabel(this, 3314), 0, 0);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(ServerCB, 1);
    serverRow->addWidget(SelServerBtn);
    grid->addLayout(serverRow, 0, 1);
    grid->addWidget(ConnectLabel(this, 3315), 1, 0);
    grid->addWidget(FileCB, 1, 1);
    grid->addWidget(ConnectLabel(this, 3316), 2, 0);
    grid->addWidget(LoginCB, 2, 1);
    grid->addWidget(ConnectLabel(this, 3317), 3, 0);
    grid->addWidget(PasswordEd, 3, 1);
    grid->addWidget(RememberPassCB, 4, 1);
    // The empty row 5 takes the spare height, so the fields stay together at the top.
    grid->setRowStretch(5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 6, 0, 1, 2);

    connect(ServerCB, &QComboBox::editTextChanged, this, [this] { TextChange(); });
    connect(FileCB, &QComboBox::editTextChanged, this, [this] { TextChange(); });
    connect(LoginCB, &QComboBox::editTextChanged, this, [this] { TextChange(); });
    // Qt emits activated only for a choice by the user, so filling the list in code never replaces
    // the password.
    connect(LoginCB, &QComboBox::activated, this, [this] { LoginCBClick(); });
    connect(PasswordEd, &QLineEdit::textChanged, this, [this] { TextChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // The fields are still empty, so this first call disables OK.
    TextChange();
}

void TConnectDialog::showEvent(QShowEvent* Event) {
    FormShow();
    TParentModalForm::showEvent(Event);
}

void TConnectDialog::done(int Result) {
    // accept() and reject() both end in done(), and the geometry is read before the base class
    // hides the window.
    FormClose();
    TParentModalForm::done(Result);
}

void TConnectDialog::FormShow() {
    const QRect saved = Settings::Layout::WindowBounds(ConnectBoundsKey);
    const int height = ScaleByDPI(265);
    // Only the place and the width are restored; the height is fixed. At 100 percent, a saved
    // width of 200 becomes 260, and without saved bounds the window is 360 x 265.
    const int width = std::max(saved.isValid() ? saved.width() : ScaleByDPI(360), ScaleByDPI(260));
    QRect bounds = saved.isValid() ? QRect(saved.topLeft(), QSize(width, height)) : QRect(0, 0, width, height);
    bounds = FitRectToScreen(bounds);
    setFixedHeight(height);
    setMinimumWidth(ScaleByDPI(260));
    setGeometry(bounds);
    LocalizeComponent(this);
    // Clearing and filling the lists would send editTextChanged with half-filled fields. The
    // blockers hold these signals back, so TextChange is called by hand at the end.
    const QSignalBlocker server(ServerCB), file(FileCB), login(LoginCB);
    // Kept aside because clear() empties the edit field and adding items to an empty combo box
    // selects the first one; setEditText then brings back what was there.
    const QString serverText = ServerCB->currentText(), fileText = FileCB->currentText(),
                  loginText = LoginCB->currentText();
    ServerCB->clear();
    ServerCB->addItems(Settings::Servers::Servers.Get());
    FileCB->clear();
    FileCB->addItems(Settings::Servers::ServerFiles.Get());
    LoginCB->clear();
    // Only the login part is added, so a remembered password does not show in the list.
    for (const QString& entry : Settings::Logins::Logins.Get()) LoginCB->addItem(ConnectLoginPart(entry));
    ServerCB->setEditText(serverText);
    FileCB->setEditText(fileText);
    LoginCB->setEditText(loginText);
    TextChange();
}

void TConnectDialog::FormClose() { Settings::Layout::SetWindowBounds(ConnectBoundsKey, geometry()); }

void TConnectDialog::LoginCBClick() {
    const QString login = LoginCB->currentText();
    QString password;
    if (LoginCB->currentIndex() >= 0) {
        for (const QString& entry : Settings::Logins::Logins.Get()) {
            if (ConnectLoginPart(entry) != login) continue;
            const qsizetype bar = entry.indexOf(u'|');
            if (bar >= 0) password = entry.mid(bar + 1);
            break;
        }
    }
    // Also set when nothing was found, so that the password of the login chosen before does not
    // stay in the field.
    PasswordEd->setText(password);
    RememberPassCB->setChecked(!password.isEmpty());
    TextChange();
}

void TConnectDialog::TextChange() {
    QLineEdit* login = LoginCB->lineEdit();
    const QString upper = login->text().toUpper();
    if (login->text() != upper) {
        // setText moves the cursor to the end; without this, typing in the middle of the login
        // would jump there.
        const int cursor = login->cursorPosition();
        // The new text would make the combo box send editTextChanged and call this method again.
        const QSignalBlocker block(LoginCB);
        // Capitals can be longer than the typed text, as the German sharp s becomes "SS", so the
        // limit is applied again.
        login->setText(upper.left(ConnectFieldMax));
        login->setCursorPosition(std::min<int>(cursor, int(login->text().size())));
    }
    // Spaces alone do not count as a server or a file, while the login and the password are taken
    // as typed.
    OKBtn->setEnabled(!ServerCB->currentText().trimmed().isEmpty() && !FileCB->currentText().trimmed().isEmpty() &&
                      !login->text().isEmpty() && !PasswordEd->text().isEmpty());
}

QString TConnectDialog::ConnectionName() const {
    // "host" and "C:\data\x.vexa" give "host:C:\data\x.vexa".
    return FServer.isEmpty() ? FFileName : FServer + u':' + FFileName;
}

void TConnectDialog::OKBtnClick() {
    // The method is public and can be called without the button, so it keeps the button's
    // condition itself.
    if (!OKBtn->isEnabled()) return;
    const QString serverText = ServerCB->currentText().trimmed();
    const QString fileText = FileCB->currentText().trimmed();
    FServer = ConnectWithoutShare(serverText);
    FFileName = fileText;
    if (fileText.startsWith(QStringLiteral("\\\\"))) {
        // A share path names the server's own drive: "\\host\C\data\x.vexa"
        // is "host:C:\data\x.vexa", the name the open and the profiles use.
        const QString reduced = ServerDatabaseName(fileText);
        // If no server can be read from the reduced name, the server and the path as typed stay in
        // force.
        if (!ExtractDBServer(reduced).isEmpty()) {
            FServer = ExtractDBServer(reduced);
            FFileName = ExtractDBPath(reduced);
        }
    }
    const QString login = LoginCB->currentText();
    const QString password = PasswordEd->text();
    // Must come before the settings are written: a refused connection leaves the lists and the
    // current login as they were.
    if (!TCheckDBConnectThread::Check(ConnectionName(), login, password)) return;

    // The lists keep the texts as typed, not the reduced names, so the user meets the same form
    // again.
    Settings::Servers::Servers = MovedToTop(Settings::Servers::Servers.Get(), serverText);
    Settings::Servers::ServerFiles = MovedToTop(Settings::Servers::ServerFiles.Get(), fileText);
    // Every older entry of this login is left out, so an unticked box also removes the password
    // remembered in the list for it.
    QStringList logins;
    for (const QString& entry : Settings::Logins::Logins.Get())
        if (ConnectLoginPart(entry) != login) logins << entry;
    logins.prepend(RememberPassCB->isChecked() ? login + u'|' + password : login);
    while (logins.size() > ConnectListMax) logins.removeLast();
    Settings::Logins::Logins = logins;
    Settings::Logins::LastLogin = login;
    Settings::Logins::LastPassword = password;
    SetCurrentLogin({login, password});
    accept();
}

bool ShowConnectDialog(QString& ConnectionName) {
    TConnectDialog dialog(nullptr);
    // On cancel the caller's ConnectionName stays untouched.
    if (dialog.ShowParentModal() != mrOk) return false;
    ConnectionName = dialog.ConnectionName();
    return true;
}
