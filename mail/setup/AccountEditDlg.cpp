/*
 * Lets the user edit one mail account, with its default identity, signatures and outgoing servers,
 * and writes everything in one transaction on OK. The constructor loads fresh copies from the
 * database, builds the tabs, fills them, and connects the signals last. Identity fields go into
 * the identity object while the user types, whereas most account fields stay in their widgets
 * until Store copies them. Servers and identities marked as deleted stay in their lists until the
 * commit has succeeded. If storing fails, the dialog stays open and a second OK can write it all
 * again.
 */
#include "mail/setup/AccountEditDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/setup/CannedRespDlg.h"
#include "mail/setup/IdentityDlg.h"
#include "mail/setup/MailSetup.h"
#include "mail/setup/SetupDialogs_p.h"
#include "mail/setup/SMTPServerDlg.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/window/MailFoldersTree.h"
#include "core/items/NoteIcon.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

// Hooks around the write. BeforeCommit runs inside the transaction, so an exception from it takes
// the same way back as a failed write. AfterStore runs after the commit, by default to bring the
// mail check manager up to date.
std::function<void()> TAccountEditDialog::BeforeCommit;
std::function<void()> TAccountEditDialog::AfterStore = [] { UpdateMailCheckManager(); };

using namespace SetupDialogs;

namespace {

// A number box that shows an empty field for 0.
QSpinBox* NewDays(const char* Name, int Max, QWidget* Owner) {
    auto* s = Named(new QSpinBox(Owner), Name);
    s->setRange(0, Max);
    // Qt shows this text at the minimum of the range, so the range has to start at 0. It is a
    // blank because an empty string would turn the feature off.
    s->setSpecialValueText(QStringLiteral(" "));
    return s;
}

// A tick box paired with its number: ticking at 0 sets OnValue, unticking
// sets 0, and the number ticks the box exactly when it is not 0.
void PairTickAndNumber(QCheckBox* Box, QSpinBox* Number, int OnValue) {
    // The test for 0 keeps a typed number: entering 5 ticks the box, whose handler then finds 5
    // and leaves it alone. The two handlers don't loop, since Qt emits these signals on a real
    // change and the second call finds nothing to change.
    QObject::connect(Box, &QCheckBox::toggled, Box, [Box, Number, OnValue](bool On) {
        if (On && Number->value() == 0) Number->setValue(OnValue);
        else if (!On) Number->setValue(0);
        (void)Box;
    });
    QObject::connect(Number, &QSpinBox::valueChanged, Number, [Box](int Value) {
        if (Box->isChecked() != (Value != 0)) Box->setChecked(Value != 0);
    });
}

QColor QColorOf(TColor Color) {
    const TColor rgb = ResolveColor(Color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TColor TColorOf(const QColor& Color) {
    return RGBColor(Color.red(), Color.green(), Color.blue());
}

// Any number other than 1 and 2 is shown as POP3, which is 0 elsewhere in this dialog.
QString ProtocolName(int Protocol) {
    switch (Protocol) {
    case 1: return QStringLiteral("IMAP");
    case 2: return QStringLiteral("Exchange");
    default: return QStringLiteral("POP3");
    }
}

} // namespace

// SSL is the index of the security box. Just index 2 has a port of its own; 0 and 1 share the
// plain one. POP3 with index 2 gives 995 and IMAP with index 1 gives 143. Protocols other than 0
// all use the second pair.
int IncomingPortOfSecurity(int Protocol, int SSL) {
    if (Protocol == 0) return SSL == 2 ? 995 : 110;
    return SSL == 2 ? 993 : 143;
}

// The order matters: the fields are filled before any signal is connected, so opening the dialog
// neither runs the field rules nor writes to the identity.
TAccountEditDialog::TAccountEditDialog(TMailAccount& Account, QWidget* Parent)
    : QDialog(Parent), FAccount(&Account) {
    setObjectName(QStringLiteral("AccountEditDialog"));
    FIcon = Account.GetIconIndex();
    FColor = TColor(Account.GetTextColor());

    // The fresh copy of the account, and every outgoing server.
    TDB& db = Account.AccountDB();
    // This list owns the copy that FAccount points to from here on, so it must live as long as the
    // dialog does.
    FAccounts = std::make_unique<TMailAccountList>(db);
    FAccounts->LoadAll();
    // Edits then go to the copy and not to the caller's object. If the account is not in the
    // database list, FAccount stays on the caller's object.
    if (TMailAccount* fresh = FAccounts->FindAccount(Account.GetidAccount())) FAccount = fresh;
    FSMTPServers = std::make_unique<TMailSMTPServerList>(db);
    FSMTPServers->LoadAll();
    FNoteIcons = std::make_unique<TNoteIconList>(db);
    FNoteIcons->LoadAll();

    auto* main = new QVBoxLayout(this);
    Pages = Named(new QTabWidget(this), "Pages");
    main->addWidget(Pages, 1);

    // General.
    auto* general = new QWidget;
    {
        auto* v = new QVBoxLayout(general);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(TextOr(6403, "Account:"), general));
        AccNameEd = Named(new QLineEdit(general), "AccNameEd");
        row->addWidget(AccNameEd, 1);
        IconBtn = NewButton("IconBtn", 6293, "Icon", general);
        ColorBtn = NewButton("ColorBtn", 6294, "Colour", general);
        row->addWidget(IconBtn);
        row->addWidget(ColorBtn);
        v->addLayout(row);
        IdentityGB = Named(new QGroupBox(TextOr(6281, "Default identity"), general), "IdentityGB");
        auto* f = new QFormLayout(IdentityGB);
        UserNameEd = Named(new QLineEdit(IdentityGB), "UserNameEd");
        f->addRow(TextOr(652, "Name:"), UserNameEd);
        OrganizationEd = Named(new QLineEdit(IdentityGB), "OrganizationEd");
        f->addRow(TextOr(6406, "Organization:"), OrganizationEd);
        EmailEd = Named(new QLineEdit(IdentityGB), "EmailEd");
        f->addRow(TextOr(6407, "E-mail address:"), EmailEd);
        ReplyEd = Named(new QLineEdit(IdentityGB), "ReplyEd");
        f->addRow(TextOr(6408, "Reply-to address:"), ReplyEd);
        SignPan = Named(new QWidget(IdentityGB), "SignPan");
        f->addRow(SignPan);
        IdentitiesBtn = NewButton("IdentitiesBtn", 6282, "Identities...", IdentityGB);
        f->addRow(IdentitiesBtn);
        v->addWidget(IdentityGB, 1);
        AlwaysRequestCB = NewCheck("AlwaysRequestCB", 6439, "Always request a read receipt", general);
        v->addWidget(AlwaysRequestCB);
    }
    Pages->addTab(general, TextOr(6401, "General"));

    // Servers.
    auto* servers = new QWidget;
    {
        auto* v = new QVBoxLayout(servers);
        auto* info = new QLabel(TextOr(6468, ""), servers);
        info->setWordWrap(true);
        v->addWidget(info);
        auto* in = new QGroupBox(TextOr(6410, "Incoming server"), servers);
        auto* f = new QFormLayout(in);
        ImProtocolLab = Named(new QLabel(in), "ImProtocolLab");
        f->addRow(TextOr(6506, "Protocol:"), ImProtocolLab);
        ImProtocol2Lab = Named(new QLabel(in), "ImProtocol2Lab");
        f->addRow(ImProtocol2Lab);
        InServEd = Named(new QLineEdit(in), "InServEd");
        f->addRow(TextOr(6411, "Server:"), InServEd);
        InPortEd = Named(new QLineEdit(in), "InPortEd");
        f->addRow(TextOr(1499, "Port:"), InPortEd);
        InSSLCB = Named(new QComboBox(in), "InSSLCB");
        // The item index is the stored security value itself, so the order and the count of 0 to 2
        // must not change without the stored data and IncomingPortOfSecurity.
        for (int i = 0; i < 3; ++i)
            InSSLCB->addItem(ItemOr(6434, i, SecurityNames()));
        f->addRow(TextOr(6433, "Security:"), InSSLCB);
        InLoginLab = new QLabel(TextOr(6413, "Login:"), in);
        InLoginEd = Named(new QLineEdit(in), "InLoginEd");
        f->addRow(InLoginLab, InLoginEd);
        InPassLab = new QLabel(TextOr(91, "Password:"), in);
        InPassEd = Named(new QLineEdit(in), "InPassEd");
        InPassEd->setEchoMode(QLineEdit::Password);
        f->addRow(InPassLab, InPassEd);
        AuthLbl = Named(new QLabel(in), "AuthLbl");
        f->addRow(TextOr(6284, "Authentication:"), AuthLbl);
        ReOAuthBtn = NewButton("ReOAuthBtn", 6441, "Sign in again...", in);
        ReOAuthBtn->setVisible(false);
        f->addRow(ReOAuthBtn);
        v->addWidget(in);
        auto* out = new QHBoxLayout;
        SMTPServersCB = Named(new QComboBox(servers), "SMTPServersCB");
        out->addWidget(SMTPServersCB, 1);
        OutServEditBtn = NewButton("OutServEditBtn", 21, "Properties...", servers);
        ManageServersBtn = NewButton("ManageServersBtn", 6286, "Outgoing servers...", servers);
        out->addWidget(OutServEditBtn);
        out->addWidget(ManageServersBtn);
        v->addLayout(out);
        v->addStretch();
    }
    Pages->addTab(servers, TextOr(6409, "Servers"));

    // Spam.
    auto* spam = new QWidget;
    {
        auto* v = new QVBoxLayout(spam);
        SpamFilterCB = NewCheck("SpamFilterCB", 6446, "Filter spam", spam);
        v->addWidget(SpamFilterCB);
        auto* row = new QHBoxLayout;
        SpamDelDaysCB = NewCheck("SpamDelDaysCB", 6447, "Delete spam after", spam);
        // The upper limits of the number boxes are repeated in the clamps that fill them further
        // down; change both together.
        SpamDelDaysUD = NewDays("SpamDelDaysUD", 1000, spam);
        row->addWidget(SpamDelDaysCB);
        row->addWidget(SpamDelDaysUD);
        row->addWidget(new QLabel(TextOr(1807, "days"), spam));
        row->addStretch();
        v->addLayout(row);
        SpamOptionsBtn = NewButton("SpamOptionsBtn", 6449, "Spam options...", spam);
        v->addWidget(SpamOptionsBtn);
        v->addStretch();
    }
    Pages->addTab(spam, TextOr(6448, "Spam"));

    // Delivery.
    auto* delivery = new QWidget;
    {
        auto* v = new QVBoxLayout(delivery);
        auto* check = new QGroupBox(TextOr(6419, "Checking mail"), delivery);
        auto* c = new QVBoxLayout(check);
        UseIdleCB = NewCheck("UseIdleCB", 6440, "Receive new messages at once (IDLE)", check);
        InRecAllCB = NewCheck("InRecAllCB", 6437, "Include in receiving all", check);
        CheckStartupCB = NewCheck("CheckStartupCB", 6420, "Check at start-up", check);
        for (QWidget* w : {UseIdleCB, InRecAllCB, CheckStartupCB}) c->addWidget(w);
        auto* every = new QHBoxLayout;
        CheckEveryCB = NewCheck("CheckEveryCB", 6405, "Check every", check);
        CheckEveryUD = NewDays("CheckEveryUD", 120, check);
        every->addWidget(CheckEveryCB);
        every->addWidget(CheckEveryUD);
        every->addWidget(new QLabel(TextOr(1409, "minutes"), check));
        every->addStretch();
        c->addLayout(every);
        v->addWidget(check);
        DeliveryGB = Named(new QGroupBox(TextOr(6430, "POP3"), delivery), "DeliveryGB");
        auto* d = new QVBoxLayout(DeliveryGB);
        LeaveCB = NewCheck("LeaveCB", 6422, "Leave messages on the server", DeliveryGB);
        d->addWidget(LeaveCB);
        auto* rem = new QHBoxLayout;
        RemDaysCB = NewCheck("RemDaysCB", 6431, "Remove from the server after", DeliveryGB);
        RemDaysUD = NewDays("RemDaysUD", 10000, DeliveryGB);
        rem->addWidget(RemDaysCB);
        rem->addWidget(RemDaysUD);
        rem->addWidget(new QLabel(TextOr(1807, "days"), DeliveryGB));
        rem->addStretch();
        d->addLayout(rem);
        v->addWidget(DeliveryGB);
        // Right below the group, so that it moves up into the group's place
        // when the group is hidden.
        EmptyDelCB = NewCheck("EmptyDelCB", 6098, "Empty Deleted Items on exit", delivery);
        v->addWidget(EmptyDelCB);
        v->addStretch();
    }
    Pages->addTab(delivery, TextOr(6418, "Delivery"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = NewButton("OKBtn", 10, "OK", this);
    OKBtn->setDefault(true);
    CancelBtn = NewButton("CancelBtn", 11, "Cancel", this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    main->addLayout(buttons);

    // Opening.
    const int protocol = FAccount->GetInProtocol();
    setWindowTitle(TextOr(6400, "Account properties") + QStringLiteral(" - ") + FAccount->GetName());
    AccNameEd->setText(FAccount->GetName());
    PaintColorButton();
    ShowIcon();
    InRecAllCB->setChecked(FAccount->GetInReceivingAll());
    ImProtocolLab->setText(ProtocolName(protocol));
    // The placeholder is replaced by hand, so a language text without "%s" is shown as it is.
    const QString over = GetLangStr(6458);
    ImProtocol2Lab->setText(QString(over).replace(QLatin1String("%s"), ProtocolName(protocol)));
    // The special login value OAuthLogin marks an account that signs in with OAuth; there is no
    // separate flag for it.
    AuthLbl->setText(ItemOr(6285, FAccount->GetInLogin() == OAuthLogin ? 2 : 1,
                            MethodNames()));
    InLoginEd->setText(FAccount->GetInLogin());
    InPassEd->setText(FAccount->GetInPass());
    // Reads the login field, so it has to follow the setText above. The connection that repeats it
    // on every change is made further down.
    UpdateOAuthView();
    InSSLCB->setCurrentIndex(std::clamp(FAccount->GetInSSL(), 0, 2));
    InServEd->setText(FAccount->GetInServer());
    InPortEd->setText(QString::number(FAccount->GetInPort()));
    CheckStartupCB->setChecked(FAccount->GetCheckStartup());
    // A stored value outside the range is pulled to the nearest limit and saved that way on OK:
    // 500 minutes show as 120.
    CheckEveryUD->setValue(std::clamp(FAccount->GetCheckEvery(), 0, 120));
    CheckEveryCB->setChecked(FAccount->GetCheckEvery() > 0);
    UseIdleCB->setVisible(protocol == 1);
    UseIdleCB->setEnabled(protocol == 1 && IdleSupported(FAccount->GetidAccount()));
    // The stored setting is shown even if the box is hidden or disabled, so that Store can write
    // it back instead of clearing it.
    UseIdleCB->setChecked(FAccount->GetUseIdle());
    DeliveryGB->setVisible(protocol == 0);
    // One stored number holds two settings: below 0 nothing is left on the server, 0 leaves
    // messages without a limit, and N leaves them for N days. A value of 14 ticks both boxes and
    // shows 14; -1 clears both, with the number clamped to 0.
    LeaveCB->setChecked(FAccount->GetLeaveMsg() >= 0);
    RemDaysUD->setValue(std::clamp(FAccount->GetLeaveMsg(), 0, 10000));
    RemDaysCB->setChecked(RemDaysUD->value() != 0);
    EmptyDelCB->setChecked(FAccount->GetEmptyTrashOnExit());
    SpamFilterCB->setChecked(FAccount->GetSpamFilter());
    SpamDelDaysUD->setValue(std::clamp(FAccount->GetSpamDeleteDays(), 0, 1000));
    SpamDelDaysCB->setChecked(SpamDelDaysUD->value() != 0);
    FillIdentity();
    FillServers();
    {
        auto* sign = new QVBoxLayout(SignPan);
        sign->setContentsMargins(0, 0, 0, 0);
        // Works on the same identity object as the fields above, but the signature reaches it
        // through SaveToIdentity and not through IdentityChange.
        FSignaturesForm = new TCannedRespDialog(FAccount->AccountDB(), SignPan, FAccount->GetDefIdentity(), true);
        sign->addWidget(FSignaturesForm);
        FSignaturesForm->show();
    }
    SpamOptionsBtn->setVisible(ShellInterface<IOptionsShell>() != nullptr);

    // Field rules.
    connect(InSSLCB, &QComboBox::activated, this, [this] { InSSLChange(); });
    // The last argument is the number a box starts with when it is ticked while the number is 0:
    // 10 minutes, 30 days, 1 day.
    PairTickAndNumber(CheckEveryCB, CheckEveryUD, 10);
    PairTickAndNumber(SpamDelDaysCB, SpamDelDaysUD, 30);
    PairTickAndNumber(RemDaysCB, RemDaysUD, 1);
    // This rule and the next keep one condition: removing after some days needs messages that are
    // left on the server. Typing 5 days ticks both boxes; unticking LeaveCB unticks the days box,
    // which sets the number to 0.
    connect(RemDaysCB, &QCheckBox::toggled, this, [this](bool On) {
        if (On) LeaveCB->setChecked(true);
    });
    connect(LeaveCB, &QCheckBox::toggled, this, [this](bool On) {
        if (!On) RemDaysCB->setChecked(false);
    });
    // Works in one direction. Ticking the box again doesn't bring the three others back, and the
    // interval has gone to 0 with CheckEveryCB.
    connect(InRecAllCB, &QCheckBox::toggled, this, [this](bool On) {
        if (On) return;
        for (QCheckBox* b : {CheckStartupCB, CheckEveryCB, UseIdleCB}) b->setChecked(false);
    });
    for (QLineEdit* e : {UserNameEd, OrganizationEd, EmailEd, ReplyEd})
        connect(e, &QLineEdit::textChanged, this, [this] { IdentityChange(); });
    connect(AlwaysRequestCB, &QCheckBox::toggled, this, [this] { IdentityChange(); });
    connect(InLoginEd, &QLineEdit::textChanged, this, [this] { UpdateOAuthView(); });
    connect(ColorBtn, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog returns an invalid colour, which leaves FColor as it was.
        const QColor chosen = QColorDialog::getColor(QColorOf(FColor), this);
        if (chosen.isValid()) ApplyColor(TColorOf(chosen));
    });
    connect(IconBtn, &QPushButton::clicked, this, [this] { IconClick(); });
    connect(IdentitiesBtn, &QPushButton::clicked, this, [this] { IdentitiesClick(); });
    connect(OutServEditBtn, &QPushButton::clicked, this, [this] { OutServEditClick(); });
    connect(ManageServersBtn, &QPushButton::clicked, this, [this] { ManageServersClick(); });
    connect(ReOAuthBtn, &QPushButton::clicked, this, [this] { ReOAuthClick(); });
    connect(SpamOptionsBtn, &QPushButton::clicked, this, [] {
        // The shell is asked for again at the click and not kept from the time the button was
        // shown.
        if (IOptionsShell* options = ShellInterface<IOptionsShell>()) {
            bool reconnect = false;
            options->ShowOptionsDialog(reconnect, QString());
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The call is static, so the pending pictures are not tied to one dialog object. Store makes the
// same call after a successful write; this one covers Cancel and closing the window.
TAccountEditDialog::~TAccountEditDialog() {
    // Signature pictures not stored by OK are dropped with the dialog.
    TCannedRespDialog::DiscardPendingSignatureAttachments();
}

void TAccountEditDialog::FillServers() {
    // The choice is read before clear() below wipes it. On the first fill the box is still empty
    // and the account's stored server is taken.
    const qint64 chosen = SMTPServersCB->count() > 0 ? SMTPServersCB->currentData().toLongLong()
                                                     : FAccount->GetidOutServer();
    SMTPServersCB->clear();
    for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) {
        const TMailSMTPServer* server = FSMTPServers->Get(i);
        // An empty host marks a server as deleted. It stays in the list, because Store still needs
        // its id to delete the row.
        if (server->GetServer().isEmpty()) continue;
        QString text = server->GetServerName();
        if (server->GetLogin() == OAuthLogin) text += QStringLiteral(" (OAuth)");
        SMTPServersCB->addItem(text, server->GetidServer());
    }
    // A server that is gone leaves the first one chosen.
    SMTPServersCB->setCurrentIndex(std::max(0, SMTPServersCB->findData(chosen)));
    OutServEditBtn->setEnabled(SMTPServersCB->count() > 0);
}

// The flag holds back IdentityChange. Without it the first setText would write all fields to the
// identity, and the old address still in EmailEd would overwrite the new one before it is read.
void TAccountEditDialog::FillIdentity() {
    FUpdating = true;
    const TMailIdentity* identity = FAccount->GetDefIdentity();
    UserNameEd->setText(identity->GetUserName());
    OrganizationEd->setText(identity->GetOrganization());
    EmailEd->setText(identity->GetEmail());
    ReplyEd->setText(identity->GetReply());
    AlwaysRequestCB->setChecked(identity->GetAlwaysRequestReadReceipt());
    FUpdating = false;
}

// With OAuth the server fields stay visible but locked, and login and password are hidden. The
// hidden fields keep their text, which Store still writes.
void TAccountEditDialog::UpdateOAuthView() {
    const bool oauth = InLoginEd->text() == OAuthLogin;
    ReOAuthBtn->setVisible(oauth);
    // The casts give the braced list one element type; with mixed widget types the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(InServEd), static_cast<QWidget*>(InPortEd),
                       static_cast<QWidget*>(InSSLCB)})
        w->setEnabled(!oauth);
    for (QWidget* w : {static_cast<QWidget*>(InLoginEd), static_cast<QWidget*>(InPassEd),
                       static_cast<QWidget*>(InLoginLab), static_cast<QWidget*>(InPassLab)})
        w->setVisible(!oauth);
}

// Replaces whatever port was entered. For IMAP, choosing entry 2 puts 993 in the field, and going
// back to entry 0 gives 143.
void TAccountEditDialog::InSSLChange() {
    InPortEd->setText(QString::number(IncomingPortOfSecurity(FAccount->GetInProtocol(), InSSLCB->currentIndex())));
}

// Runs on every keystroke and copies all five fields at once into the object in memory. The
// database is not touched before Store, but Cancel has to undo these changes, see
// ShowAccountEditDialog.
void TAccountEditDialog::IdentityChange() {
    if (FUpdating) return;
    TMailIdentity* identity = FAccount->GetDefIdentity();
    identity->SetUserName(UserNameEd->text());
    identity->SetOrganization(OrganizationEd->text());
    identity->SetEmail(EmailEd->text().trimmed());
    identity->SetReply(ReplyEd->text().trimmed());
    identity->SetAlwaysRequestReadReceipt(AlwaysRequestCB->isChecked());
}

// The normal text colour is kept as clNone, so the account name goes on following the palette.
// With black window text, choosing black stores no colour at all.
void TAccountEditDialog::ApplyColor(TColor Color) {
    const TColor normal = TColorOf(palette().color(QPalette::WindowText));
    FColor = ResolveColor(Color) == normal ? clNone : Color;
    PaintColorButton();
}

void TAccountEditDialog::PaintColorButton() {
    // The square is drawn with a margin of 4 on each side: an icon height of 16 gives a pixmap of
    // 24 and a square of 16.
    const int size = ColorBtn->iconSize().height() + 8;
    QPixmap square(size, size);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used for the icon; a pixmap must
        // not be copied while it is still being painted on.
        QPainter painter(&square);
        DrawColorSquare(painter, 4, 4, size - 8, FColor);
    }
    ColorBtn->setIcon(QIcon(square));
    QPalette p = AccNameEd->palette();
    // The name field previews the colour. Without a colour the dialog's own palette is asked,
    // since the field's palette may still hold the colour set before.
    p.setColor(QPalette::Text, FColor == clNone ? palette().color(QPalette::Text)
                                                : QColorOf(FColor));
    AccNameEd->setPalette(p);
}

void TAccountEditDialog::IconClick() {
    // The picker works on a copy, so cancelling it leaves FIcon unchanged.
    int icon = FIcon;
    if (!SelectIcon(MainImageList(TMainImageList::NotesIL), *FNoteIcons, icon, true, false, false, true)) return;
    FIcon = icon;
    ShowIcon();
}

void TAccountEditDialog::ShowIcon() {
    // A custom icon shows its picture; the default one the account's picture
    // of the folder tree, so the button shows what the tree will show.
    if (FIcon < 0) {
        const qint32 id = FAccount->GetidAccount();
        // The ids 2 and 3 have a fixed picture whatever their protocol; other accounts get 8 for
        // IMAP and 7 for the rest.
        const int slot = id == 2 || id == 3 ? 11 : FAccount->GetInProtocol() == 1 ? 8 : 7;
        IconBtn->setIcon(QIcon(MailFolderImages().Pixmap(slot)));
        IconBtn->setProperty("ImageIndex", slot);
        return;
    }
    // A missing image list or an icon not found in it leaves the button with an empty icon, while
    // FIcon keeps its value.
    TImageList* images = MainImageList(TMainImageList::NotesIL);
    const int index = FNoteIcons->GetImageListIndex(FIcon);
    IconBtn->setIcon(images && index >= 0 ? QIcon(images->Pixmap(index)) : QIcon());
    IconBtn->setProperty("ImageIndex", index);
}

// The signature being edited is saved first, so that the identities dialog sees it. Afterwards the
// form is bound again in every case, even after Cancel, as the default identity may now be another
// object.
void TAccountEditDialog::IdentitiesClick() {
    FSignaturesForm->SaveToIdentity();
    if (EditIdentities(*FAccount)) {
        FillIdentity();
        FillServers();
    }
    FSignaturesForm->BindIdentity(FAccount->GetDefIdentity());
}

void TAccountEditDialog::OutServEditClick() {
    // With an empty box the id is 0. A server that isn't found is simply not edited.
    TMailSMTPServer* server = FSMTPServers->FindServer(SMTPServersCB->currentData().toLongLong());
    if (server && EditSMTPServer(*server)) FillServers();
}

void TAccountEditDialog::ManageServersClick() {
    ManageSMTPServers(*FSMTPServers);
    FillServers();
}

// Passes the values now in the fields, saved or not, to the sign-in and takes the results back.
// Incoming values return to the widgets and reach the account in Store, while outgoing servers are
// changed directly in the list in memory.
void TAccountEditDialog::ReOAuthClick() {
    TReOAuthFields fields;
    fields.Address = FAccount->GetDefIdentity()->GetEmail();
    fields.IMAP = FAccount->GetInProtocol() == 1;
    fields.InHost = InServEd->text();
    fields.InPort = MailPortOfText(InPortEd->text(), IncomingPortOfSecurity(FAccount->GetInProtocol(),
                                                                             InSSLCB->currentIndex()));
    fields.InSSL = InSSLCB->currentIndex();
    fields.InLogin = InLoginEd->text();
    fields.InPassword = InPassEd->text();
    // Filled in step with fields.OutServers, so that the same index means the same server when the
    // results come back. Servers marked as deleted are left out of both.
    std::vector<TMailSMTPServer*> shown;
    for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) {
        TMailSMTPServer* server = FSMTPServers->Get(i);
        if (server->GetServer().isEmpty()) continue;
        shown.push_back(server);
        fields.OutServers.push_back({server->GetServer(), server->GetPort(), server->GetSSL(), server->GetLogin(),
                                     server->GetDisplayLogin(), server->GetPass(), false});
    }
    // A sign-in that fails or is cancelled leaves the fields and the servers untouched.
    if (!ReOAuthAccount(int(FAccount->GetOAuthService()), fields)) return;
    InServEd->setText(fields.InHost);
    InPortEd->setText(QString::number(fields.InPort));
    // Setting the index here doesn't reset the port filled in one line above, because InSSLChange
    // answers just to a choice by the user.
    InSSLCB->setCurrentIndex(std::clamp(fields.InSSL, 0, 2));
    InLoginEd->setText(fields.InLogin);
    InPassEd->setText(fields.InPassword);
    for (size_t i = 0; i < fields.OutServers.size(); ++i) {
        const TReOAuthOutServer& out = fields.OutServers[i];
        // Entries marked as added, or beyond those handed in, have no counterpart in shown and
        // become new servers.
        TMailSMTPServer* server = i < shown.size() && !out.Added ? shown[i] : FSMTPServers->AddNew();
        server->SetServer(out.Host);
        server->SetPort(out.Port);
        server->SetSSL(out.SSL);
        server->SetLogin(out.Login);
        server->SetDisplayLogin(out.DisplayLogin);
        server->SetPass(out.Password);
    }
    FillServers();
    UpdateOAuthView();
}

// Copies the widgets to the objects, writes all rows in one transaction and then tidies the lists.
// It throws if the write fails; the account object then already holds the new values, but the
// deleted entries are still in their lists.
void TAccountEditDialog::Store() {
    // Has to come before the identities are stored below, or the last signature edits would miss
    // the write.
    FSignaturesForm->SaveToIdentity();
    const int protocol = FAccount->GetInProtocol();
    FAccount->SetName(AccNameEd->text().trimmed());
    FAccount->SetInReceivingAll(InRecAllCB->isChecked());
    FAccount->SetInServer(InServEd->text().trimmed());
    // A port that is no number gets the default of the protocol and security.
    FAccount->SetInPort(MailPortOfText(InPortEd->text(), IncomingPortOfSecurity(protocol, InSSLCB->currentIndex())));
    FAccount->SetInSSL(InSSLCB->currentIndex());
    FAccount->SetInLogin(InLoginEd->text().trimmed());
    FAccount->SetInPass(InPassEd->text());
    FAccount->SetCheckStartup(CheckStartupCB->isChecked());
    FAccount->SetCheckEvery(CheckEveryUD->value());
    FAccount->SetUseIdle(UseIdleCB->isChecked());
    FAccount->SetEmptyTrashOnExit(EmptyDelCB->isChecked());
    FAccount->SetIconIndex(FIcon);
    FAccount->SetTextColor(qint32(FColor));
    // The reverse of the filling: LeaveCB off gives -1, on with an empty number gives 0, on with
    // 14 gives 14.
    FAccount->SetLeaveMsg(LeaveCB->isChecked() ? RemDaysUD->value() : -1);
    FAccount->SetSpamFilter(SpamFilterCB->isChecked());
    FAccount->SetSpamDeleteDays(SpamDelDaysUD->value());
    FAccount->SetidOutServer(SMTPServersCB->currentData().toLongLong());

    // Deleted entries are recognised by their marks, an empty host for a server and account id -1
    // for an identity. Their ids are collected now because the lists stay as they are until the
    // commit.
    std::vector<qint64> goneServers, goneIdentities;
    for (qsizetype i = 0; i < FSMTPServers->Count(); ++i)
        if (FSMTPServers->Get(i)->GetServer().isEmpty()) goneServers.push_back(FSMTPServers->Get(i)->GetidServer());
    TMailIdentityList& identities = FAccount->GetIdentities();
    for (qsizetype i = 0; i < identities.Count(); ++i)
        if (identities.Get(i)->GetidAccount() == -1) goneIdentities.push_back(identities.Get(i)->GetidIdentity());

    TDB& db = FAccount->AccountDB();
    try {
        // Declared inside the try block, so it is destroyed before the handler below runs.
        TWriteTransaction tr(db);
        for (qint64 id : goneServers) FSMTPServers->DeleteServerRows(id);
        for (qint64 id : goneIdentities) identities.DeleteIdentityRow(id);
        TCannedRespDialog::StorePendingSignatureAttachments(identities);
        FAccount->Store(true);
        // Identities marked as deleted are passed over, or the rows just removed would be written
        // again.
        for (qsizetype i = 0; i < identities.Count(); ++i)
            if (identities.Get(i)->GetidAccount() != -1) identities.Get(i)->Store(true);
        for (qsizetype i = 0; i < FSMTPServers->Count(); ++i)
            if (!FSMTPServers->Get(i)->GetServer().isEmpty()) FSMTPServers->Get(i)->Store(true);
        if (BeforeCommit) BeforeCommit();
        tr.Commit();
        // The written passwords are confirmed after the commit. Up to that point UndoSecretWrite
        // must still be able to take them back.
        FAccount->KeepSecretWrite();
        for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) FSMTPServers->Get(i)->KeepSecretWrite();
    } catch (...) {
        // The passwords written with the rows are taken back with them.
        FAccount->UndoSecretWrite();
        for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) FSMTPServers->Get(i)->UndoSecretWrite();
        // The objects still say "changed", so a second OK writes them all again.
        FAccount->SetModified(true);
        for (qsizetype i = 0; i < identities.Count(); ++i) identities.Get(i)->SetModified(true);
        for (qsizetype i = 0; i < FSMTPServers->Count(); ++i) FSMTPServers->Get(i)->SetModified(true);
        // Passed on so that OKClick can show the message and keep the dialog open.
        throw;
    }
    TCannedRespDialog::DiscardPendingSignatureAttachments();
    // The lists are shortened after the commit and not earlier: after a failed write the next OK
    // still finds the marked entries and deletes their rows.
    for (qint64 id : goneServers) FSMTPServers->ForgetServer(id);
    for (qint64 id : goneIdentities) identities.Remove(identities.FindIdentity(id));
    if (AfterStore) AfterStore();
}

// The dialog is accepted after a successful Store. On an error the message is shown and the dialog
// stays open with everything the user entered.
void TAccountEditDialog::OKClick() {
    try {
        Store();
    } catch (const std::exception& e) {
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), TextOr(6400, "Account properties"),
                            MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}

// Accounts with an id below 100 have no dialog, and the result is then false, the same as for
// Cancel. True means the changes were stored.
bool ShowAccountEditDialog(TMailAccount& Account) {
    if (Account.GetidAccount() < 100) return false;
    TAccountEditDialog dialog(Account, QApplication::activeWindow());
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) {
        // Identity fields are written to the object while typing, so Cancel loads the identities
        // again. This counts when the dialog found no fresh copy and has been working on the
        // caller's own account object.
        dialog.FAccount->GetIdentities().LoadAll();
    }
    return ok;
}
