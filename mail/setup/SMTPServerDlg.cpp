/*
 * Two modal dialogs edit outgoing mail servers in place, in the objects of a list passed in by
 * reference. The list dialog shows the servers that have a host, finds the object behind a row by
 * its id and hands it to the single-server dialog. That one copies the server's values into its
 * controls on opening and writes them back on OK, so Cancel leaves the object as it was. In both,
 * a login equal to OAuthLogin marks an OAuth server, for which OK writes nothing but the name.
 * Neither dialog calls Store.
 */
#include "mail/setup/SMTPServerDlg.h"

#include "mail/setup/SetupDialogs_p.h"

#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace SetupDialogs;

// Blanks around the number are ignored and both limits are valid: " 465 " gives 465 and "65535"
// gives 65535, while "", "abc", "0" and "65536" give Default.
int MailPortOfText(const QString& Text, int Default) {
    bool ok = false;
    const int port = Text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : Default;
}

// A value other than 1 or 2, such as the -1 of a box with no choice, also gives 25.
int SMTPPortOfSecurity(int SSL) {
    return SSL == 2 ? 465 : SSL == 1 ? 587 : 25;
}

// --- TSMTPServerDialog ---------------------------------------------------------

TSMTPServerDialog::TSMTPServerDialog(TMailSMTPServer& Server, QWidget* Parent) : QDialog(Parent), FServer(&Server) {
    setObjectName(QStringLiteral("SMTPServerDialog"));
    setWindowTitle(TextOr(6432, "Outgoing server"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    main->addLayout(form);
    ServNameEd = NewEdit("ServNameEd", this);
    form->addRow(TextOr(6134, "Name:"), ServNameEd);
    ServEd = NewEdit("ServEd", this);
    form->addRow(TextOr(6411, "Server:"), ServEd);
    PortEd = NewEdit("PortEd", this);
    form->addRow(TextOr(1499, "Port:"), PortEd);
    SSLCB = new QComboBox(this);
    SSLCB->setObjectName(QStringLiteral("SSLCB"));
    for (int i = 0; i < 3; ++i) SSLCB->addItem(ItemOr(6434, i, SecurityNames()));
    form->addRow(TextOr(6433, "Security:"), SSLCB);
    AuthMethodCB = new QComboBox(this);
    AuthMethodCB->setObjectName(QStringLiteral("AuthMethodCB"));
    // The method number is kept as item data, so Method() does not depend on which items remain in
    // the box.
    for (int i = 0; i < 3; ++i) AuthMethodCB->addItem(ItemOr(6285, i, MethodNames()), i);
    form->addRow(TextOr(6284, "Authentication:"), AuthMethodCB);
    // Login and password sit on one panel, so ApplyMethodRule can switch both off together.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QFormLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    LoginEd = NewEdit("LoginEd", Panel1);
    panel->addRow(TextOr(6413, "Login:"), LoginEd);
    PassEd = NewEdit("PassEd", Panel1, true);
    panel->addRow(TextOr(91, "Password:"), PassEd);
    main->addWidget(Panel1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = NewButton("OKBtn", 10, "OK", this);
    // NewButton turns autoDefault off, so the button that Enter presses has to be set here.
    OKBtn->setDefault(true);
    CancelBtn = NewButton("CancelBtn", 11, "Cancel", this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);

    // Opening.
    ServNameEd->setText(FServer->GetServerName());
    // A stored value outside the three items is moved to the nearest one, -1 to 0 and 7 to 2;
    // otherwise the box would end up with no choice.
    SSLCB->setCurrentIndex(std::clamp(FServer->GetSSL(), 0, 2));
    ServEd->setText(FServer->GetServer());
    PortEd->setText(QString::number(FServer->GetPort()));
    if (IsOAuth()) {
        // The casts give the braced list a single element type, which the loop needs.
        for (QWidget* w : {static_cast<QWidget*>(SSLCB), static_cast<QWidget*>(ServEd),
                           static_cast<QWidget*>(PortEd), static_cast<QWidget*>(AuthMethodCB)})
            w->setEnabled(false);
        // The box still has its three items here, so index 2 is the OAuth one.
        AuthMethodCB->setCurrentIndex(2);
        // OK stays off until the user edits the name, when NameChange decides again.
        OKBtn->setEnabled(false);
        // NameChange and ApplyMethodRule recognise an OAuth server by this text in the login
        // field.
        LoginEd->setText(OAuthLogin);
    } else {
        // For other servers OAuth is not on offer. The connections are made further down, so this
        // removal triggers no slot.
        AuthMethodCB->removeItem(2);
        // Password is preselected when both login and password are set; a login alone opens as
        // None.
        AuthMethodCB->setCurrentIndex(!FServer->GetLogin().isEmpty() && !FServer->GetPass().isEmpty() ? 1 : 0);
        LoginEd->setText(FServer->GetLogin());
        PassEd->setText(FServer->GetPass());
    }
    // The index changes above ran before the connection below existed, so the panel's state is set
    // once by hand.
    ApplyMethodRule();

    connect(AuthMethodCB, &QComboBox::currentIndexChanged, this, [this] { ApplyMethodRule(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so a
    // stored custom port such as 2525 survives the opening.
    connect(SSLCB, &QComboBox::activated, this, [this] { SSLChange(); });
    connect(ServNameEd, &QLineEdit::textEdited, this, [this] { NameChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSMTPServerDialog::IsOAuth() const {
    return FServer->GetLogin() == OAuthLogin;
}

int TSMTPServerDialog::Method() const {
    return AuthMethodCB->currentData().toInt();
}

// A method the box does not hold, such as 2 on a server without OAuth, leaves the choice as it is.
void TSMTPServerDialog::SetMethod(int Method) {
    const int at = AuthMethodCB->findData(Method);
    if (at >= 0) AuthMethodCB->setCurrentIndex(at);
}

// Runs on opening and after each change of method, including one made through SetMethod.
void TSMTPServerDialog::ApplyMethodRule() {
    const bool password = Method() == 1;
    Panel1->setEnabled(password);
    LoginEd->setEnabled(password && LoginEd->text() != OAuthLogin);
    PassEd->setEnabled(password);
}

// Overwrites whatever port was typed before, so a custom port has to be entered after the security
// choice.
void TSMTPServerDialog::SSLChange() {
    PortEd->setText(QString::number(SMTPPortOfSecurity(SSLCB->currentIndex())));
}

// A blank name disables OK for an OAuth server alone; other servers may be saved without a name.
void TSMTPServerDialog::NameChange() {
    OKBtn->setEnabled(!ServNameEd->text().trimmed().isEmpty() || LoginEd->text() != OAuthLogin);
}

// The fields reach the server object here and nowhere else, before accept() ends the modal loop.
void TSMTPServerDialog::OKClick() {
    FServer->SetServerName(ServNameEd->text().trimmed());
    if (!IsOAuth()) {
        FServer->SetServer(ServEd->text().trimmed());
        // Text that is no valid port becomes 25, whatever security is chosen.
        FServer->SetPort(MailPortOfText(PortEd->text(), 25));
        FServer->SetSSL(SSLCB->currentIndex());
        // The password is stored exactly as typed, while the login is trimmed. Without the
        // password method both are cleared, so the server opens as None the next time.
        if (Method() == 1) {
            FServer->SetLogin(LoginEd->text().trimmed());
            FServer->SetPass(PassEd->text());
        } else {
            FServer->SetLogin(QString());
            FServer->SetPass(QString());
        }
    }
    accept();
}

bool EditSMTPServer(TMailSMTPServer& Server) {
    TSMTPServerDialog dialog(Server, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

// --- TSMTPServersDialog --------------------------------------------------------

TSMTPServersDialog::TSMTPServersDialog(TMailSMTPServerList& Servers, QWidget* Parent)
    : QDialog(Parent), FSMTPServers(&Servers) {
    setObjectName(QStringLiteral("SMTPServersDialog"));
    setWindowTitle(TextOr(6287, "Outgoing servers"));
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    main->addLayout(left, 1);
    SMTPServersLB = new QListWidget(this);
    SMTPServersLB->setObjectName(QStringLiteral("SMTPServersLB"));
    SMTPServersLB->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    left->addWidget(SMTPServersLB, 1);
    auto* details = new QFormLayout;
    auto label = [this](const char* Name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    OutServLab = label("OutServLab");
    OutPortLab = label("OutPortLab");
    OutSecLab = label("OutSecLab");
    OutNameLab = label("OutNameLab");
    OutAuthTypeLab = label("OutAuthTypeLab");
    details->addRow(TextOr(6411, "Server:"), OutServLab);
    details->addRow(TextOr(1499, "Port:"), OutPortLab);
    details->addRow(TextOr(6433, "Security:"), OutSecLab);
    details->addRow(TextOr(6413, "Login:"), OutNameLab);
    details->addRow(TextOr(6284, "Authentication:"), OutAuthTypeLab);
    left->addLayout(details);
    auto* right = new QVBoxLayout;
    main->addLayout(right);
    ServAddBtn = NewButton("ServAddBtn", 46, "Add...", this);
    ServDelBtn = NewButton("ServDelBtn", 13, "Delete", this);
    ServEdBtn = NewButton("ServEdBtn", 21, "Properties...", this);
    CloseBtn = NewButton("CloseBtn", 41, "Close", this);
    for (QPushButton* b : {ServAddBtn, ServDelBtn, ServEdBtn}) right->addWidget(b);
    right->addStretch();
    right->addWidget(CloseBtn);

    // Fill blocks this signal and makes the same two calls itself.
    connect(SMTPServersLB, &QListWidget::currentRowChanged, this, [this] {
        ShowDetails();
        UpdateButtons();
    });
    connect(SMTPServersLB, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(ServAddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(ServDelBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(ServEdBtn, &QPushButton::clicked, this, [this] { EditClick(); });
    // The dialog's only way out: its result means nothing to the callers.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    Fill();
}

// Rows cannot serve as list positions, because Fill leaves out servers without a host. With hosts
// "a", "" and "c", row 1 is the server at position 2.
TMailSMTPServer* TSMTPServersDialog::Selected() const {
    const QListWidgetItem* item = SMTPServersLB->currentItem();
    return item ? FSMTPServers->FindServer(item->data(Qt::UserRole).toLongLong()) : nullptr;
}

void TSMTPServersDialog::Fill() {
    const int was = SMTPServersLB->currentRow();
    // Clearing and refilling would otherwise fire currentRowChanged along the way, and each time
    // UpdateButtons would load the accounts.
    const QSignalBlocker block(SMTPServersLB);
    SMTPServersLB->clear();
    int widest = 0;
    const QFontMetrics metrics(SMTPServersLB->font());
    for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) {
        const TMailSMTPServer* server = FSMTPServers->Get(i);
        // An empty host is the deletion mark, so the server stays in the list object but gets no
        // row.
        if (server->GetServer().isEmpty()) continue;
        auto* item = new QListWidgetItem(server->GetServerName(), SMTPServersLB);
        item->setData(Qt::UserRole, server->GetidServer());
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    }
    // The list grows with its longest name plus 20 pixels, but asks for no more than 400; longer
    // names scroll.
    SMTPServersLB->setMinimumWidth(std::min(widest + 20, 400));
    // The old row is kept where possible. Deleting row 1 of two leaves one row, so min(1, 0)
    // selects row 0; the first filling, with -1, also selects row 0.
    if (SMTPServersLB->count() > 0)
        SMTPServersLB->setCurrentRow(was < 0 ? 0 : std::min(was, SMTPServersLB->count() - 1));
    ShowDetails();
    UpdateButtons();
}

void TSMTPServersDialog::ShowDetails() {
    const TMailSMTPServer* server = Selected();
    if (!server) {
        for (QLabel* l : {OutServLab, OutPortLab, OutSecLab, OutNameLab, OutAuthTypeLab}) l->clear();
        return;
    }
    OutServLab->setText(server->GetServer());
    OutPortLab->setText(QString::number(server->GetPort()));
    OutSecLab->setText(ItemOr(6434, std::clamp(server->GetSSL(), 0, 2), SecurityNames()));
    // The login of an OAuth server is just the marker, so the display login is shown instead.
    OutNameLab->setText(server->GetDisplayLogin());
    // Same rule as on opening the server dialog: the OAuth marker first, then login and password
    // both set, else none.
    const int method = server->GetLogin() == OAuthLogin                                ? 2
                       : !server->GetLogin().isEmpty() && !server->GetPass().isEmpty() ? 1
                                                                                       : 0;
    OutAuthTypeLab->setText(ItemOr(6285, method, MethodNames()));
}

// Delete is allowed when no account names the selected server as its outgoing server; the loop
// stops at the first match.
void TSMTPServersDialog::UpdateButtons() {
    const TMailSMTPServer* server = Selected();
    ServEdBtn->setEnabled(server != nullptr);
    bool used = false;
    if (server) {
        // Afresh each time: another dialog may have changed an account's server.
        TMailAccountList accounts(FSMTPServers->DB());
        accounts.LoadAll();
        for (qsizetype i = 0; i < accounts.Count() && !used; ++i)
            used = accounts.Get(i)->GetidOutServer() == server->GetidServer();
    }
    ServDelBtn->setEnabled(server != nullptr && !used);
}

// The server joins the list before its dialog opens, so a cancelled dialog has to take it out
// again. No refill is needed then, as it never had a row.
void TSMTPServersDialog::AddClick() {
    TMailSMTPServer* server = FSMTPServers->AddNew();
    if (EditSMTPServer(*server)) {
        Fill();
        SMTPServersLB->setCurrentRow(SMTPServersLB->count() - 1);
    } else {
        FSMTPServers->Remove(server);
    }
}

// The button state from the last UpdateButtons guards direct calls too, so a server in use is not
// marked.
void TSMTPServersDialog::DeleteClick() {
    TMailSMTPServer* server = Selected();
    if (!server || !ServDelBtn->isEnabled()) return;
    server->SetServer(QString());
    Fill();
}

void TSMTPServersDialog::EditClick() {
    TMailSMTPServer* server = Selected();
    if (!server) return;
    const bool oauth = server->GetLogin() == OAuthLogin;
    if (EditSMTPServer(*server) && !oauth) Fill();
}

// Close ends in reject(), so this returns false; edits made meanwhile stay in the list's objects.
bool ManageSMTPServers(TMailSMTPServerList& Servers) {
    TSMTPServersDialog dialog(Servers, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
