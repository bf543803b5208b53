#include "mail/setup/IdentityDlg.h"
#include "mail/setup/CannedRespDlg.h"

#include "mail/setup/SetupDialogs_p.h"

#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SetupDialogs;

namespace {

// How the outgoing-server box names a server: its host, or the provider
// and the address for an OAuth server.
QString ServerBoxText(const TMailSMTPServer& Server) {
    if (Server.GetLogin() != QLatin1String("XOAUTH2")) return Server.GetServer();
    switch (Server.GetOAuthService()) {
    case mosGoogle: return QStringLiteral("Google Mail - ") + Server.GetDisplayLogin();
    case mosOutlook: return QStringLiteral("Outlook Mail - ") + Server.GetDisplayLogin();
    default: return QStringLiteral("OAuth Mail - ") + Server.GetDisplayLogin();
    }
}

} // namespace

QString IdentityListText(const TMailIdentity& Identity) {
    return (Identity.GetUserName() + QStringLiteral(" <") + Identity.GetEmail() + QLatin1Char('>')).trimmed();
}

// --- TIdentityDialog -----------------------------------------------------------

TIdentityDialog::TIdentityDialog(TMailIdentity& Identity, QWidget* Parent) : QDialog(Parent), FIdentity(&Identity) {
    setObjectName(QStringLiteral("IdentityDialog"));
    setWindowTitle(TextOr(6501, "Identity"));
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(TextOr(6404, "Identity"), this);
    auto* form = new QFormLayout(group);
    UserNameEd = NewEdit("UserNameEd", group);
    form->addRow(TextOr(652, "Name:"), UserNameEd);
    OrganizationEd = NewEdit("OrganizationEd", group);
    form->addRow(TextOr(6406, "Organization:"), OrganizationEd);
    EmailEd = NewEdit("EmailEd", group);
    form->addRow(TextOr(6407, "E-mail address:"), EmailEd);
    ReplyEd = NewEdit("ReplyEd", group);
    form->addRow(TextOr(6408, "Reply-to address:"), ReplyEd);
    ServerCB = new QComboBox(group);
    ServerCB->setObjectName(QStringLiteral("ServerCB"));
    form->addRow(TextOr(6444, "Outgoing server:"), ServerCB);
    main->addWidget(group);
    AlwaysRequestCB = new QCheckBox(TextOr(6439, "Always request a read receipt"), this);
    AlwaysRequestCB->setObjectName(QStringLiteral("AlwaysRequestCB"));
    main->addWidget(AlwaysRequestCB);
    SignPan = new QWidget(this);
    SignPan->setObjectName(QStringLiteral("SignPan"));
    main->addWidget(SignPan, 1);
    {
        auto* sign = new QVBoxLayout(SignPan);
        sign->setContentsMargins(0, 0, 0, 3);
        FSignaturesForm = new TCannedRespDialog(FIdentity->List().DB(), SignPan, FIdentity, true);
        sign->addWidget(FSignaturesForm);
        FSignaturesForm->show();
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = NewButton("OKBtn", 10, "OK", this);
    OKBtn->setDefault(true);
    CancelBtn = NewButton("CancelBtn", 11, "Cancel", this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);

    FillServers();
    UserNameEd->setText(FIdentity->GetUserName());
    OrganizationEd->setText(FIdentity->GetOrganization());
    EmailEd->setText(FIdentity->GetEmail());
    ReplyEd->setText(FIdentity->GetReply());
    AlwaysRequestCB->setChecked(FIdentity->GetAlwaysRequestReadReceipt());

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TIdentityDialog::FillServers() {
    ServerCB->clear();
    ServerCB->addItem(TextOr(6445, "The account's outgoing server"), qint64(0));
    TMailSMTPServerList servers(FIdentity->List().DB());
    servers.LoadAll();
    for (qsizetype i = 0; i < servers.Count(); ++i)
        ServerCB->addItem(ServerBoxText(*servers.Get(i)), servers.Get(i)->GetidServer());
    // A server that is gone leaves the first item chosen.
    ServerCB->setCurrentIndex(std::max(0, ServerCB->findData(FIdentity->GetidServer())));
}

void TIdentityDialog::OKClick() {
    FSignaturesForm->SaveToIdentity();
    FIdentity->SetUserName(UserNameEd->text().trimmed());
    FIdentity->SetOrganization(OrganizationEd->text().trimmed());
    FIdentity->SetEmail(EmailEd->text().trimmed());
    FIdentity->SetReply(ReplyEd->text().trimmed());
    FIdentity->SetAlwaysRequestReadReceipt(AlwaysRequestCB->isChecked());
    FIdentity->SetidServer(ServerCB->currentData().toLongLong());
    accept();
}

bool EditIdentity(TMailIdentity& Identity) {
    TIdentityDialog dialog(Identity, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

// --- TIdentitiesDialog ---------------------------------------------------------

TIdentitiesDialog::TIdentitiesDialog(TMailAccount& Account, QWidget* Parent) : QDialog(Parent), FAccount(&Account) {
    setObjectName(QStringLiteral("IdentitiesDialog"));
    setWindowTitle(TextOr(6283, "Identities"));
    auto* main = new QHBoxLayout(this);
    IdentitiesLB = new QListWidget(this);
    IdentitiesLB->setObjectName(QStringLiteral("IdentitiesLB"));
    main->addWidget(IdentitiesLB, 1);
    auto* right = new QVBoxLayout;
    main->addLayout(right);
    IdentAddBtn = NewButton("IdentAddBtn", 46, "Add...", this);
    IdentDefBtn = NewButton("IdentDefBtn", 65, "Set as default", this);
    IdentDelBtn = NewButton("IdentDelBtn", 13, "Delete", this);
    IdentEdBtn = NewButton("IdentEdBtn", 21, "Properties...", this);
    for (QPushButton* b : {IdentAddBtn, IdentDefBtn, IdentDelBtn, IdentEdBtn}) right->addWidget(b);
    right->addStretch();
    OKBtn = NewButton("OKBtn", 10, "OK", this);
    OKBtn->setDefault(true);
    CancelBtn = NewButton("CancelBtn", 11, "Cancel", this);
    right->addWidget(OKBtn);
    right->addWidget(CancelBtn);

    connect(IdentitiesLB, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(IdentitiesLB, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(IdentAddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(IdentDefBtn, &QPushButton::clicked, this, [this] { DefaultClick(); });
    connect(IdentDelBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(IdentEdBtn, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Fill();
    if (IdentitiesLB->count() > 0) IdentitiesLB->setCurrentRow(0);
    UpdateButtons();
}

TMailIdentity* TIdentitiesDialog::Selected() const {
    const QListWidgetItem* item = IdentitiesLB->currentItem();
    return item ? FAccount->GetIdentities().FindIdentity(item->data(Qt::UserRole).toLongLong()) : nullptr;
}

void TIdentitiesDialog::Fill() {
    const int was = IdentitiesLB->currentRow();
    const QSignalBlocker block(IdentitiesLB);
    IdentitiesLB->clear();
    TMailIdentityList& identities = FAccount->GetIdentities();
    for (qsizetype i = 0; i < identities.Count(); ++i) {
        const TMailIdentity* identity = identities.Get(i);
        if (identity->GetidAccount() == -1) continue;
        auto* item = new QListWidgetItem(IdentityListText(*identity), IdentitiesLB);
        item->setData(Qt::UserRole, identity->GetidIdentity());
        if (identity->GetidIdentity() == FAccount->GetidIdentity()) {
            QFont bold = IdentitiesLB->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
    if (was >= 0 && IdentitiesLB->count() > 0) IdentitiesLB->setCurrentRow(std::min(was, IdentitiesLB->count() - 1));
}

void TIdentitiesDialog::UpdateButtons() {
    const TMailIdentity* identity = Selected();
    const bool other = identity && identity->GetidIdentity() != FAccount->GetidIdentity();
    IdentEdBtn->setEnabled(identity != nullptr);
    IdentDelBtn->setEnabled(other);
    IdentDefBtn->setEnabled(other);
}

void TIdentitiesDialog::AddClick() {
    TMailIdentityList& identities = FAccount->GetIdentities();
    TMailIdentity* identity = identities.AddNew();
    identity->SetidAccount(FAccount->GetidAccount());
    if (EditIdentity(*identity)) {
        auto* item = new QListWidgetItem(IdentityListText(*identity), IdentitiesLB);
        item->setData(Qt::UserRole, identity->GetidIdentity());
        IdentitiesLB->setCurrentItem(item);
    } else {
        identities.Remove(identity);
    }
    UpdateButtons();
}

void TIdentitiesDialog::EditClick() {
    TMailIdentity* identity = Selected();
    if (identity && EditIdentity(*identity)) Fill();
    UpdateButtons();
}

void TIdentitiesDialog::DefaultClick() {
    TMailIdentity* identity = Selected();
    if (!identity) return;
    FAccount->SetidIdentity(identity->GetidIdentity());
    Fill();
    UpdateButtons();
}

void TIdentitiesDialog::DeleteClick() {
    TMailIdentity* identity = Selected();
    if (!identity || identity->GetidIdentity() == FAccount->GetidIdentity()) return;
    identity->SetidAccount(-1);
    delete IdentitiesLB->takeItem(IdentitiesLB->currentRow());
    if (IdentitiesLB->count() > 0) IdentitiesLB->setCurrentRow(0);
    UpdateButtons();
}

bool EditIdentities(TMailAccount& Account) {
    // The copy Cancel restores from.
    TMailIdentityList& identities = Account.GetIdentities();
    TMailIdentityList saved(identities.DB(), identities.idAccount());
    std::vector<bool> modified;
    for (qsizetype i = 0; i < identities.Count(); ++i) {
        saved.AddNew()->Assign(*identities.Get(i));
        modified.push_back(identities.Get(i)->Modified());
    }
    const qint64 defIdentity = Account.GetidIdentity();
    const bool accountModified = Account.Modified();

    TIdentitiesDialog dialog(Account, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted) return true;
    identities.Clear();
    for (qsizetype i = 0; i < saved.Count(); ++i) {
        TMailIdentity* identity = identities.AddNew();
        identity->Assign(*saved.Get(i));
        identity->SetModified(modified[size_t(i)]);
    }
    if (Account.GetidIdentity() != defIdentity) {
        Account.SetidIdentity(defIdentity);
        Account.SetModified(accountModified);
    }
    return false;
}
