#include "mail/setup/AccountWizardDlg.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/HandOff.h"
#include "core/settings/SettingsOther.h"
#include "core/web/WebFunctions.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/setup/MailDetect.h"
#include "mail/setup/MailPresets.h"
#include "mail/setup/MailProbe.h"
#include "mail/setup/MailSetup.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/auth/AuthRedirectListener.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <set>
#include <thread>

int TAccountWizardDialog::RedirectPort = 8998;

namespace {

constexpr int MaxHandOffText = 10000;
constexpr int AccountWizardTextNoDomain = 5705;

// The lookup keys and domains of the providers the wizard knows by name.
const QString GmailKey = QStringLiteral("gmail.com");
const QString OutlookKey = QStringLiteral("outlook.com");
const QString Office365Key = QStringLiteral("office365.com");
const QString YahooKey = QStringLiteral("yahoo.com");
const QString YandexKey = QStringLiteral("yandex.ru");
const QString Office365IMAPHost = QStringLiteral("outlook.office365.com");
const QString Office365SMTPHost = QStringLiteral("smtp.office365.com");

int PortOf(const QLineEdit* Edit, int Default) {
    bool ok = false;
    const int port = Edit->text().trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : Default;
}

bool IsMicrosoft(TCheckResultType R) {
    return R == crtOutlookCom || R == crtOffice365 || R == crtOffice365Associated;
}

} // namespace

TAccountWizardDialog::TAccountWizardDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("TAccountWizardDialog"));
    BuildPages();
    FCancelTimer = new QTimer(this);
    FCancelTimer->setInterval(10);
    connect(FCancelTimer, &QTimer::timeout, this, [this] { CancelTimerTick(); });
    ServerTimer = new QTimer(this);
    ServerTimer->setInterval(1000);
    ServerTimer->setSingleShot(true);
    connect(ServerTimer, &QTimer::timeout, this, [this] { ServerTimerTick(); });
    // Redirects that reach a second copy of the program come here while we show.
    AllowCopyDataMessages(this, QStringLiteral("TAccountWizardDialog"),
                          [this](quint64, const QString& Text) { return CopyData(Text); });
}

TAccountWizardDialog::~TAccountWizardDialog() {
    // A detection still running reports nowhere.
    if (FCheckThread) FCheckThread->Cancelled = true;
    EnableWindows();
}

void TAccountWizardDialog::BuildPages() {
    auto* main = new QHBoxLayout(this);
    StepList = new QListWidget(this);
    StepList->setObjectName(QStringLiteral("StepList"));
    StepList->setSelectionMode(QAbstractItemView::SingleSelection);
    StepList->setFocusPolicy(Qt::NoFocus);
    main->addWidget(StepList);
    auto* right = new QVBoxLayout;
    main->addLayout(right, 1);
    Pages = new QStackedWidget(this);
    right->addWidget(Pages, 1);

    auto edit = [this](const char* Name, QWidget* Owner, bool Masked = false) {
        auto* e = new QLineEdit(Owner);
        e->setObjectName(QString::fromLatin1(Name));
        if (Masked) e->setEchoMode(QLineEdit::Password);
        return e;
    };
    auto securityBox = [](const char* Name, QWidget* Owner) {
        auto* c = new QComboBox(Owner);
        c->setObjectName(QString::fromLatin1(Name));
        for (int i = 0; i < 3; ++i) {
            QString text = GetLangStrItem(6434, i);
            if (text.isEmpty()) text = QStringList{QStringLiteral("None"), QStringLiteral("STARTTLS"),
                                                   QStringLiteral("SSL/TLS")}[i];
            c->addItem(text);
        }
        return c;
    };

    Page1 = new QWidget;
    {
        auto* f = new QFormLayout(Page1);
        f->addRow(new QLabel(GetLangStr(6502), Page1));
        NameEd = edit("NameEd", Page1);
        EmailEd = edit("EmailEd", Page1);
        f->addRow(GetLangStr(652), NameEd);
        f->addRow(GetLangStr(6407), EmailEd);
        f->addRow(new QLabel(GetLangStr(6503), Page1));
    }
    Page2 = new QWidget;
    {
        auto* v = new QVBoxLayout(Page2);
        auto* f = new QFormLayout;
        v->addLayout(f);
        ProtocolCB = new QComboBox(Page2);
        ProtocolCB->setObjectName(QStringLiteral("ProtocolCB"));
        f->addRow(GetLangStr(6506), ProtocolCB);
        InServEd = edit("InServEd", Page2);
        InPortEd = edit("InPortEd", Page2);
        InSSLCB = securityBox("InSSLCB", Page2);
        InLoginEd = edit("InLoginEd", Page2);
        InPassEd = edit("InPassEd", Page2, true);
        f->addRow(GetLangStr(6411), InServEd);
        f->addRow(GetLangStr(1499), InPortEd);
        f->addRow(GetLangStr(6433), InSSLCB);
        f->addRow(GetLangStr(6413), InLoginEd);
        f->addRow(GetLangStr(91), InPassEd);
        YahooPassLab = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(GetLangStr(4261).toHtmlEscaped()), Page2);
        YahooPassLab->setObjectName(QStringLiteral("YahooPassLab"));
        YahooPassLab->hide();
        v->addWidget(YahooPassLab);
        GooglePan = new QFrame(Page2);
        GooglePan->setObjectName(QStringLiteral("GooglePan"));
        auto* g = new QVBoxLayout(GooglePan);
        TagText1 = new QLabel(GooglePan);
        TagText1->setObjectName(QStringLiteral("TagText1"));
        TagText1->setWordWrap(true);
        GoogleCodeEd = edit("GoogleCodeEd", GooglePan);
        GoogleCodeEd->setPlaceholderText(GetLangStr(4268));
        g->addWidget(TagText1);
        g->addWidget(GoogleCodeEd);
        GooglePan->hide();
        v->addWidget(GooglePan);
        v->addStretch();
    }
    Page3 = new QWidget;
    {
        auto* f = new QFormLayout(Page3);
        OutServCB = new QComboBox(Page3);
        OutServCB->setObjectName(QStringLiteral("OutServCB"));
        OutServCB->setEditable(true);
        OutPortEd = edit("OutPortEd", Page3);
        OutSSLCB = securityBox("OutSSLCB", Page3);
        OutAuthCB = new QCheckBox(GetLangStr(6415), Page3);
        OutAuthCB->setObjectName(QStringLiteral("OutAuthCB"));
        OutLoginEd = edit("OutLoginEd", Page3);
        OutPassEd = edit("OutPassEd", Page3, true);
        f->addRow(GetLangStr(6411), OutServCB);
        f->addRow(GetLangStr(1499), OutPortEd);
        f->addRow(GetLangStr(6433), OutSSLCB);
        f->addRow(OutAuthCB);
        f->addRow(GetLangStr(6413), OutLoginEd);
        f->addRow(GetLangStr(91), OutPassEd);
    }
    Page4 = new QWidget;
    {
        auto* f = new QFormLayout(Page4);
        AccNameEd = edit("AccNameEd", Page4);
        f->addRow(GetLangStr(6403), AccNameEd);
        PGPCB = new QCheckBox(GetLangStr(6512), Page4);
        PGPCB->setObjectName(QStringLiteral("PGPCB"));
        UseGlobalFoldCB = new QCheckBox(GetLangStr(6510), Page4);
        UseGlobalFoldCB->setObjectName(QStringLiteral("UseGlobalFoldCB"));
        UseGlobalFoldLab = new QLabel(GetLangStr(6511), Page4);
        UseGlobalFoldLab->setWordWrap(true);
        CheckMailNowCB = new QCheckBox(GetLangStr(6509), Page4);
        CheckMailNowCB->setObjectName(QStringLiteral("CheckMailNowCB"));
        CheckMailNowCB->setChecked(true);
        f->addRow(PGPCB);
        f->addRow(UseGlobalFoldCB);
        f->addRow(UseGlobalFoldLab);
        f->addRow(CheckMailNowCB);
        f->addRow(new QLabel(GetLangStr(6513), Page4));
    }
    for (QWidget* p : {Page1, Page2, Page3, Page4}) Pages->addWidget(p);
    // The steps: the page captions, each item the text height plus 13 pixels.
    int stepWidth = 0;
    for (int id : {6501, 6505, 6507, 6508}) {
        auto* item = new QListWidgetItem(GetLangStr(id), StepList);
        item->setSizeHint(QSize(0, StepList->fontMetrics().height() + 13));
        stepWidth = qMax(stepWidth, StepList->fontMetrics().horizontalAdvance(item->text()));
    }
    StepList->setFixedWidth(stepWidth + 2 * StepList->frameWidth() + 16);
    StepList->setCurrentRow(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    PrevBtn = new QPushButton(GetLangStr(14), this);
    NextBtn = new QPushButton(GetLangStr(15), this);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {PrevBtn, NextBtn, CancelBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    InSSLCB->setCurrentIndex(2);
    OutSSLCB->setCurrentIndex(2);
    connect(EmailEd, &QLineEdit::textEdited, this, [this] { EmailChanged(); });
    connect(EmailEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(InServEd, &QLineEdit::textChanged, this, [this] {
        InServerEdited();
        UpdateButtons();
    });
    connect(GoogleCodeEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(OutServCB, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(ProtocolCB, qOverload<int>(&QComboBox::activated), this, [this] { UpdateMailParams(true); });
    connect(InSSLCB, qOverload<int>(&QComboBox::activated), this, [this] { InSSLChanged(); });
    connect(OutSSLCB, qOverload<int>(&QComboBox::activated), this, [this] { OutPortRule(); });
    connect(OutAuthCB, &QCheckBox::clicked, this, [this](bool On) {
        if (On && OutLoginEd->text().isEmpty()) {
            OutLoginEd->setText(InLoginEd->text());
            OutPassEd->setText(InPassEd->text());
        }
    });
    connect(OutLoginEd, &QLineEdit::textEdited, this, [this] { OutLoginEdited(); });
    connect(OutPassEd, &QLineEdit::textEdited, this, [this] { OutLoginEdited(); });
    connect(YahooPassLab, &QLabel::linkActivated, this, [this] {
        OpenLink(FCheckResult == crtYahoo ? QStringLiteral("https://help.yahoo.com/kb/SLN15241.html")
                                          : QStringLiteral("https://www.zoho.com/mail/help/adminconsole/two-factor-authentication.html"));
    });
    InLoginEd->installEventFilter(this);
    OutLoginEd->installEventFilter(this);
    Pages->setCurrentWidget(Page1);
    setWindowTitle(GetLangStr(6501));
    UpdateButtons();
}

void TAccountWizardDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!LServer) {
        LServer = new TAuthRedirectListener(this);
        LServer->AnswerPage = QStringLiteral("<html><body>") + GetLangStr(3917) + QStringLiteral("</body></html>");
        LServer->Paths = {QStringLiteral("/"), QStringLiteral("/msauth")};
        LServer->OnRedirect = [this](const QString& Code, const QString&) { RedirectReceived(Code); };
        try {
            LServer->Start(quint16(RedirectPort));
        } catch (const std::exception& e) {
            MailWizardLog(QStringLiteral("Redirect listener: ") + QString::fromUtf8(e.what()));
        }
        // The outgoing hosts of the stored servers, in stored order.
        if (FAccount) {
            TMailSMTPServerList servers(FAccount->AccountDB());
            try {
                servers.LoadAll();
            } catch (...) {
            }
            QStringList hosts;
            for (qsizetype i = 0; i < servers.Count(); ++i)
                if (!hosts.contains(servers.Get(i)->GetServer(), Qt::CaseInsensitive) &&
                    !servers.Get(i)->GetServer().isEmpty())
                    hosts << servers.Get(i)->GetServer();
            OutServCB->addItems(hosts);
            OutServCB->setCurrentIndex(-1);
            OutServCB->setEditText(QString());
        }
    }
    UpdateButtons();
}

int TAccountWizardDialog::ChosenCode() const {
    const int i = ProtocolCB->currentIndex();
    return i < 0 ? 1 : ProtocolCB->itemData(i).toInt();
}

bool TAccountWizardDialog::OAuthPanelShown() const {
    return !GooglePan->isHidden();
}

void TAccountWizardDialog::UpdateButtons() {
    QWidget* page = Pages->currentWidget();
    PrevBtn->setEnabled(page != Page1);
    NextBtn->setText(GetLangStr(page == Page4 ? 16 : 15));
    if (page == Page1) NextBtn->setEnabled(IsSetupMailAddress(EmailEd->text()));
    else if (page == Page2)
        NextBtn->setEnabled(GoogleCodeEd->isHidden() || !OAuthPanelShown()
                                ? (OAuthPanelShown() || !InServEd->text().trimmed().isEmpty())
                                : !GoogleCodeEd->text().trimmed().isEmpty());
    else if (page == Page3) NextBtn->setEnabled(!OutServCB->currentText().trimmed().isEmpty());
    UseGlobalFoldCB->setVisible((ChosenCode() & 1) == 0);
    UseGlobalFoldLab->setVisible((ChosenCode() & 1) == 0);
}

void TAccountWizardDialog::GoTo(QWidget* Page) {
    Pages->setCurrentWidget(Page);
    StepList->setCurrentRow(Pages->indexOf(Page));
    if (Page == Page3) ShowPage3Step();
    UpdateButtons();
}

void TAccountWizardDialog::keyPressEvent(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        if (NextBtn->isEnabled()) NextClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TAccountWizardDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // Typing "@" after the address's local part completes the whole address.
    if (Event->type() == QEvent::KeyPress && (Watched == InLoginEd || Watched == OutLoginEd)) {
        auto* key = static_cast<QKeyEvent*>(Event);
        auto* edit = static_cast<QLineEdit*>(Watched);
        const QString address = EmailEd->text().trimmed();
        if (key->text() == QLatin1String("@") && !edit->text().isEmpty() &&
            address.startsWith(edit->text() + u'@')) {
            const int caret = edit->cursorPosition();
            edit->setText(address);
            edit->setCursorPosition(qMin(caret + 1, int(address.size())));
            if (edit == OutLoginEd) OutLoginEdited();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TAccountWizardDialog::EmailChanged() {
    FCheckResult = crtNone;
    GoogleCodeEd->clear();
    InPassEd->clear();
    OutPassEd->clear();
}

void TAccountWizardDialog::InServerEdited() {
    if (!FOutServDetected && !FFillingFields) OutServCB->setEditText(OutgoingHostOf(InServEd->text().trimmed()));
}

void TAccountWizardDialog::OutLoginEdited() {
    OutAuthCB->setChecked(!OutLoginEd->text().isEmpty() || !OutPassEd->text().isEmpty());
}

void TAccountWizardDialog::InSSLChanged() {
    const bool imap = ChosenCode() & 1;
    const int ssl = InSSLCB->currentIndex();
    if (const TMailServer* s = FindServer(FMailServers, imap ? mstIMAP : mstPOP3, ssl))
        InPortEd->setText(QString::number(s->Port));
    else InPortEd->setText(QString::number(ssl == 2 ? (imap ? 993 : 995) : (imap ? 143 : 110)));
    OutSSLCB->setCurrentIndex(ssl);
    OutPortRule();
}

void TAccountWizardDialog::OutPortRule() {
    const int ssl = OutSSLCB->currentIndex();
    if (const TMailServer* s = FindServer(FMailServers, mstSMTP, ssl)) OutPortEd->setText(QString::number(s->Port));
    else OutPortEd->setText(QString::number(DefaultSMTPPort(ssl)));
}

void TAccountWizardDialog::ShowPage3Step() {
    if (OutAuthCB->isChecked()) {
        OutLoginEd->setText(InLoginEd->text());
        OutPassEd->setText(InPassEd->text());
    }
    OutPortRule();
}

void TAccountWizardDialog::FillProtocols() {
    const QString t = GetLangStr(6442).isEmpty() ? QStringLiteral("OAuth") : GetLangStr(6442);
    QString list;
    QList<int> codes;
    int selected = 0;
    switch (FCheckResult) {
    case crtGoogle:
        list = QStringLiteral("IMAP4 (") + t + QStringLiteral("),POP3 (") + t + u')';
        codes = {3, 2};
        break;
    case crtYahoo:
    case crtYandex:
        list = QStringLiteral("IMAP4 (") + t + QStringLiteral("),IMAP4,POP3");
        codes = {3, 1, 0};
        break;
    case crtOutlookCom:
    case crtOffice365:
        list = QStringLiteral("IMAP4 (") + t + QStringLiteral("),POP3 (") + t + QStringLiteral("),Exchange");
        codes = {3, 2, 5};
        if (FCheckResult == crtOffice365) selected = 2;
        break;
    case crtOffice365Associated:
        list = QStringLiteral("IMAP4,POP3,IMAP4 (MS ") + t + QStringLiteral("),POP3 (MS ") + t +
               QStringLiteral("),MS Exchange");
        codes = {1, 0, 3, 2, 5};
        break;
    default:
        list = QStringLiteral("IMAP4,POP3");
        codes = {1, 0};
        break;
    }
    ProtocolCB->clear();
    const QStringList items = list.split(u',');
    for (int i = 0; i < items.size() && i < codes.size(); ++i) ProtocolCB->addItem(items[i], codes[i]);
    ProtocolCB->setCurrentIndex(selected);
}

void TAccountWizardDialog::UpdateMailParams(bool FromProtocol) {
    FFillingFields = true;
    FOutServDetected = true;
    UpdateOAuthPanel();
    const int code = ChosenCode();
    const bool enabled = FCheckResult == crtNone || code < 2;
    for (QWidget* w : {static_cast<QWidget*>(InServEd), static_cast<QWidget*>(InLoginEd),
                       static_cast<QWidget*>(InPassEd)})
        w->setEnabled(enabled);
    const QString address = EmailEd->text().trimmed();
    EmailEd->setText(address);
    AccNameEd->setText(address);
    const bool imap = code & 1;

    QString key;
    if ((FCheckResult == crtOffice365Associated && code >= 2) || FCheckResult == crtOffice365) key = Office365Key;
    else if (FCheckResult == crtGoogle) key = GmailKey;
    else if (FCheckResult == crtOutlookCom) key = OutlookKey;
    else if (FCheckResult == crtZohoPro) key = QStringLiteral("zohopro");
    else if (FCheckResult == crtZohoProEU) key = QStringLiteral("zohoproeu");
    else if (FCheckResult == crtYahoo) key = YahooKey;
    else if (FCheckResult == crtYandex) key = YandexKey;
    else key = address.mid(address.indexOf(u'@') + 1);
    const QString local = address.left(qMax<qsizetype>(0, address.indexOf(u'@')));

    TMailPreset preset;
    if (FindMailPreset(key, preset)) {
        InSSLCB->setCurrentIndex(preset.SSL);
        InPortEd->setText(QString::number(imap ? preset.IMAPPort : preset.POPPort));
        InServEd->setText(imap ? preset.IMAPHost : preset.POPHost);
        InLoginEd->setText(preset.InFullLogin ? address : local);
        OutServCB->setEditText(OutgoingHostOf(preset.SMTPHost));
        FOutServDetected = false;
        OutSSLCB->setCurrentIndex(preset.SMTPSSL);
        OutPortEd->setText(QString::number(preset.SMTPPort));
        OutLoginEd->setText(preset.OutFullLogin ? address : local);
        if (FromProtocol && FCheckResult == crtNone) FCheckResult = crtOther;
    } else {
        // A detected server of another security than the one shown is
        // taken with its security.
        const auto detected = [this](TMailServerType Type, QComboBox* SSL) {
            if (FindServer(FMailServers, Type, SSL->currentIndex())) return;
            for (int ssl : {2, 1, 0})
                if (FindServer(FMailServers, Type, ssl)) {
                    SSL->setCurrentIndex(ssl);
                    return;
                }
        };
        detected(imap ? mstIMAP : mstPOP3, InSSLCB);
        InSSLChanged();
        // The outgoing security follows the incoming one unless detection
        // found the outgoing server with another.
        if (!FindServer(FMailServers, mstSMTP, OutSSLCB->currentIndex())) {
            detected(mstSMTP, OutSSLCB);
            OutPortRule();
        }
        if (const TMailServer* s = FindServer(FMailServers, imap ? mstIMAP : mstPOP3, InSSLCB->currentIndex())) {
            InServEd->setText(s->HostName);
            InPortEd->setText(QString::number(s->Port));
        } else {
            // An address at this machine or a literal names its server.
            InServEd->setText(IsLocalMailDomain(key) ? LocalMailHost(key) : QStringLiteral("mail.") + key);
        }
        InLoginEd->setText(address);
        if (const TMailServer* s = FindServer(FMailServers, mstSMTP, OutSSLCB->currentIndex())) {
            OutServCB->setEditText(s->HostName);
            OutPortEd->setText(QString::number(s->Port));
        } else {
            OutServCB->setEditText(OutgoingHostOf(InServEd->text()));
            FOutServDetected = false;
        }
    }
    OutAuthCB->setChecked(true);
    FFillingFields = false;
    UpdateButtons();
}

void TAccountWizardDialog::UpdateOAuthPanel() {
    const bool shown = FCheckResult != crtNone && ChosenCode() >= 2;
    GooglePan->setVisible(shown);
    GoogleCodeEd->hide();
    QString text;
    if (FCheckResult == crtYahoo || FCheckResult == crtYandex) text = GetLangStr(6457);
    else if (IsMicrosoft(FCheckResult)) text = GetLangStr(6457);
    else if (!GoogleCodeEd->isEnabled()) text = GetLangStr(4278) + QStringLiteral("\n\n") + GetLangStr(44277);
    TagText1->setText(text);
}

void TAccountWizardDialog::DisableWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            FDisabledWindows << w;
        }
    setEnabled(false);
}

void TAccountWizardDialog::EnableWindows() {
    for (const QPointer<QWidget>& w : FDisabledWindows)
        if (w) w->setEnabled(true);
    FDisabledWindows.clear();
    setEnabled(true);
}

void TAccountWizardDialog::NextClick() {
    QWidget* page = Pages->currentWidget();
    if (page == Page1) {
        const QString typed = EmailEd->text();
        YahooPassLab->setVisible(typed.contains(QStringLiteral("@") + YahooKey));
        DisableWindows();
        ShowStatus(QString(), GetLangStr(6648), true);
        FCancelTimer->start();
        // Providers known by their own domain need no look-up.
        const QString domain = ExtractMailDomain(typed.trimmed());
        TCheckResultType quick = crtNone;
        if (domain == YahooKey) quick = crtYahoo;
        else if (domain == GmailKey) quick = crtGoogle;
        else if (domain == OutlookKey || domain == QLatin1String("hotmail.com") || domain == QLatin1String("live.com"))
            quick = crtOutlookCom;
        else if (domain == QLatin1String("163.com")) quick = crtOther;
        FMailServers.clear();
        UpdateMailParams(false);
        if (quick != crtNone) {
            DetectionDone(quick, domain);
            return;
        }
        if (FCheckThread) FCheckThread->Cancelled = true;
        FCheckThread = std::make_shared<TDetectionShared>();
        auto shared = FCheckThread;
        auto* thread = new TCheckThread(typed.trimmed(), shared, this, [this, shared](TCheckResultType R, const QString& D) {
            if (shared != FCheckThread) return;
            FMailServers = shared->Snapshot();
            DetectionDone(R, D);
        });
        thread->start();
        return;
    }
    if (page == Page2) {
        if (OAuthPanelShown()) {
            OAuthStep();
            return;
        }
        if (InServEd->text().trimmed().toLower() == Office365IMAPHost) {
            OutServCB->setEditText(Office365SMTPHost);
            OutSSLCB->setCurrentIndex(1);
            OutPortRule();
            OutPassEd->setText(InPassEd->text());
        }
        StartCredCheck(false);
        return;
    }
    if (page == Page3) {
        StartCredCheck(true);
        return;
    }
    if (page == Page4 && CreateAccount()) accept();
}

void TAccountWizardDialog::PrevClick() {
    GoogleCodeEd->setEnabled(true);
    const int at = Pages->currentIndex();
    const int back = (OAuthPanelShown() && Pages->currentWidget() == Page4) ? 2 : 1;
    GoTo(Pages->widget(qMax(0, at - back)));
}

void TAccountWizardDialog::CancelTimerTick() {
    const TStatusPtr status = FindStatus(StatusThreadID());
    if (!status) {
        FCancelTimer->stop();
        return;
    }
    if (!status->Cancel.load() || !FCheckThread) return;
    FCancelTimer->stop();
    // Go on with what was found so far; the thread's own report is dropped.
    FCheckThread->Cancelled = true;
    FMailServers = FCheckThread->Snapshot();
    const TCheckResultType result = TCheckResultType(FCheckThread->Result.load());
    const QString domain = ExtractMailDomain(EmailEd->text().trimmed());
    FCheckThread.reset();
    DetectionDone(result, domain);
}

void TAccountWizardDialog::DetectionDone(TCheckResultType Result, const QString& Domain) {
    if (!isVisible()) return;
    FCancelTimer->stop();
    HideStatus();
    EnableWindows();
    FCheckThread.reset();
    FCheckResult = Result;
    if (Result == crtNoDomain) {
        // A question whose answers say what they do: No goes back to the
        // address, Yes sets the account up all the same.
        if (ShowMessageBoxOwned(this, MailSetupFormat(GetLangStr(AccountWizardTextNoDomain), {Domain}), GetLangStr(81),
                                MB_YESNO | MB_ICONWARNING) != IDYES) {
            EmailEd->setFocus();
            EmailEd->setCursorPosition(int(EmailEd->text().size()));
            return;
        }
    }
    YahooPassLab->setVisible(!YahooPassLab->isHidden() || Result == crtZohoPro || Result == crtZohoProEU ||
                             Result == crtZoho);
    FillProtocols();
    UpdateMailParams(true);
    GoTo(Page2);
}

void TAccountWizardDialog::StartCredCheck(bool OnPage3) {
    // An outgoing login still empty is the incoming one, as the outgoing
    // page would show it; a check without any login proves nothing.
    if (OutAuthCB->isChecked() && OutLoginEd->text().trimmed().isEmpty()) {
        OutLoginEd->setText(InLoginEd->text());
        if (OutPassEd->text().isEmpty()) OutPassEd->setText(InPassEd->text());
    }
    TCredCheckInput in;
    in.Page3 = OnPage3;
    in.Code = ChosenCode();
    in.InHost = InServEd->text().trimmed();
    in.InPort = PortOf(InPortEd, (in.Code & 1) ? 993 : 995);
    in.InSSL = InSSLCB->currentIndex();
    in.InLogin = InLoginEd->text().trimmed();
    in.InPass = InPassEd->text();
    in.OutHost = OutServCB->currentText().trimmed();
    in.OutPort = PortOf(OutPortEd, 25);
    in.OutSSL = OutSSLCB->currentIndex();
    in.OutLogin = OutAuthCB->isChecked() ? OutLoginEd->text().trimmed() : QString();
    in.OutPass = OutAuthCB->isChecked() ? OutPassEd->text() : QString();
    DisableWindows();
    ShowStatus(QString(), GetLangStr(6665), false);
    QPointer<TAccountWizardDialog> self(this);
    std::thread([in, self, OnPage3] {
        TCredCheckResult r;
        try {
            r = RunCredentialCheck(in);
        } catch (...) {
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [self, OnPage3, r] {
                if (self) self->CredCheckDone(OnPage3, r);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TAccountWizardDialog::CredCheckDone(bool OnPage3, const TCredCheckResult& R) {
    HideStatus();
    EnableWindows();
    bool goOn = false;
    if (R.NoInternet) {
        if (ShowMessageBoxOwned(this, GetLangStr(6645), GetLangStr(80), MB_YESNO | MB_ICONERROR) != IDYES) return;
        goOn = true;
    }
    if (!OnPage3) {
        if (R.BadServer && !R.CheckedIn && !goOn) {
            ShowMessageBoxOwned(this, GetLangStr(6647), GetLangStr(80), MB_OK | MB_ICONERROR);
        } else if (R.CheckedIn || goOn) {
            if (!R.TestLogin.isEmpty()) InLoginEd->setText(R.TestLogin);
            if (R.CheckedOut && !goOn) {
                if (!R.TestOutLogin.isEmpty()) OutLoginEd->setText(R.TestOutLogin);
                GoTo(Page4);
            } else {
                GoTo(Page3);
            }
        } else {
            ShowMessageBoxOwned(this, GetLangStr(6649), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
        return;
    }
    if (R.BadServer && !goOn) {
        ShowMessageBoxOwned(this, GetLangStr(6647), GetLangStr(80), MB_OK | MB_ICONERROR);
    } else if (R.CheckedOut || goOn) {
        if (!R.TestOutLogin.isEmpty()) OutLoginEd->setText(R.TestOutLogin);
        GoTo(Page4);
    } else {
        ShowMessageBoxOwned(this, GetLangStr(6649), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

bool TAccountWizardDialog::CreateAccount() {
    if (!FAccount) return false;
    TMailAccount& account = *FAccount;
    TDB& db = account.AccountDB();
    const int code = ChosenCode();
    try {
        account.SetName(AccNameEd->text().trimmed());
        TMailIdentity* identity = account.GetDefIdentity();
        identity->SetUserName(NameEd->text().trimmed());
        identity->SetEmail(EmailEd->text().trimmed());
        account.SetInProtocol(code & 1);
        account.SetInServer(InServEd->text().trimmed());
        account.SetInSSL(InSSLCB->currentIndex());
        account.SetInPort(PortOf(InPortEd, (code & 1) ? 993 : 995));
        account.SetInLogin(InLoginEd->text().trimmed());
        account.SetInPass(InPassEd->text());
        TMailSMTPServer* out = account.GetOutServer();
        out->SetServer(OutServCB->currentText().trimmed());
        out->SetSSL(OutSSLCB->currentIndex());
        out->SetPort(PortOf(OutPortEd, 25));
        if (FCheckResult == crtOutlookCom || FCheckResult == crtOffice365 ||
            (FCheckResult == crtOffice365Associated && code >= 2)) {
            if (code == 5) account.SetInProtocol(2);
            out->SetSSL(1);
            out->SetPort(587);
        }
        if (OutAuthCB->isChecked()) {
            out->SetLogin(OutLoginEd->text().trimmed());
            out->SetPass(OutPassEd->text());
            if (OutLoginEd->text().trimmed() == QLatin1String("XOAUTH2")) out->SetDisplayLogin(EmailEd->text().trimmed());
        } else {
            out->SetLogin(QString());
            out->SetPass(QString());
        }
        if (FCheckResult == crtYahoo || account.GetInProtocol() == 2) {
            account.SetUseIdle(false);
            account.SetCheckEvery(10);
        }
        const bool pop3 = account.GetInProtocol() == 0;
        account.SetUseGlobalFolders(pop3 && UseGlobalFoldCB->isChecked());
        if (account.GetUseGlobalFolders()) {
            TMailAccountList shared(db);
            shared.GetGlobalFolders();
        }
        try {
            TWriteTransaction tr(db);
            account.Store(true);
            identity->SetSignature(true);
            identity->SetDefRepSignIndex(0);
            identity->Store(true);
            out->Store(true);
            if (pop3) {
                account.CreateDefaultFolders();
                account.StoreFolders(true);
                account.SetName(account.GetName()); // marks the row for the folder slots
                account.Store(true);
            }
            tr.Commit();
            account.KeepSecretWrite();
            out->KeepSecretWrite();
        } catch (...) {
            // No password stays behind for rows that were not stored.
            account.UndoSecretWrite();
            out->UndoSecretWrite();
            throw;
        }
    } catch (const std::exception& e) {
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    UpdateActiveFormData();
    UpdateMailCheckManager();
    if (PGPCB->isChecked()) RunPGPWizardHook(account);
    return true;
}

// --- OAuth ------------------------------------------------------------------------------

QString TAccountWizardDialog::HandOffCode(const QString& Text) {
    const QString text = Text.left(MaxHandOffText);
    const qsizetype at = text.indexOf(QLatin1String("code="), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    QString code = text.mid(at + 5);
    if (const qsizetype amp = code.indexOf(u'&'); amp >= 0) code.truncate(amp);
    return QUrl::fromPercentEncoding(code.toUtf8());
}

qint64 TAccountWizardDialog::CopyData(const QString& Text) {
    raise();
    activateWindow();
    if (Pages->currentWidget() != Page2 || GoogleCodeEd->isEnabled()) return 0;
    const QString code = HandOffCode(Text);
    GoogleCodeEd->setEnabled(true);
    if (!code.isEmpty()) {
        GoogleCodeEd->setText(code);
        NextClick();
    }
    return 1;
}

void TAccountWizardDialog::RedirectReceived(const QString& Code) {
    if (!FResult.isEmpty()) return; // one code at a time
    FResult = Code;
    ServerTimer->start();
}

void TAccountWizardDialog::ServerTimerTick() {
    ServerTimer->stop();
    if (FResult == FUsedCode) FResult.clear();
    if (FResult.isEmpty()) return;
    raise();
    activateWindow();
    GoogleCodeEd->setText(FResult);
    FResult.clear();
    NextClick();
}

void TAccountWizardDialog::OAuthStep() {
    const QString address = EmailEd->text().trimmed();
    const int code = ChosenCode();
    const bool yahoo = FCheckResult == crtYahoo;
    QString typed = GoogleCodeEd->text().trimmed();
    if ((GoogleCodeEd->isHidden() || yahoo) && typed.isEmpty()) {
        try {
            if (yahoo) {
                OpenLink(YahooAuthURL(address, FCodeVerifier));
                GoogleCodeEd->show();
                GoogleCodeEd->setPlaceholderText(GetLangStr(4268));
                TagText1->setText(GetLangStr(4293));
            } else {
                GoogleCodeEd->setEnabled(false);
                UpdateMailParams(false);
                FResult.clear();
                QString url;
                if (FCheckResult == crtYandex) url = YandexAuthURL(address);
                else if (IsMicrosoft(FCheckResult)) url = MSMailAuthURL(address);
                else
                    url = GoogleMailAuthURL(address, QStringLiteral("http://127.0.0.1:%1/")
                                                         .arg(LServer && LServer->IsListening() ? LServer->Port()
                                                                                                 : RedirectPort));
                if (LServer) {
                    // A fresh listener for this sign-in: it takes one redirect with its state.
                    LServer->ExpectedState = OAuthQueryValue(url, QStringLiteral("state"));
                    if (LServer->IsListening()) {
                        const quint16 port = LServer->Port();
                        LServer->Stop();
                        try {
                            LServer->Start(port);
                        } catch (const std::exception& e) {
                            MailWizardLog(QStringLiteral("Redirect listener: ") + QString::fromUtf8(e.what()));
                        }
                    }
                }
                OpenLink(url);
                UpdateOAuthPanel();
            }
        } catch (const std::exception& e) {
            MailWizardLog(QStringLiteral("Sign-in address: ") + QString::fromUtf8(e.what()));
        }
        UpdateButtons();
        return;
    }
    if (typed.isEmpty() || typed == FUsedCode) {
        GoogleCodeEd->clear();
        return;
    }
    FUsedCode = typed;
    ShowStatus(QString(), GetLangStr(6665), false);
    MailWizardLog(QStringLiteral("Getting tokens"));
    QString access, refresh, email;
    auto endEarly = [&] {
        GoogleCodeEd->clear();
        HideStatus();
        UpdateButtons();
    };
    try {
        if (IsMicrosoft(FCheckResult)) {
            try {
                MSMailGetTokens(typed, access, refresh, email, nullptr);
            } catch (const std::exception& e) {
                if (code == 5 && QString::fromUtf8(e.what()).contains(QLatin1String("norestapisupport"))) {
                    HideStatus();
                    if (ShowMessageBoxOwned(this, GetLangStr(6516), GetLangStr(80), MB_YESNO | MB_ICONQUESTION) ==
                        IDYES) {
                        ProtocolCB->setCurrentIndex(0);
                        UpdateMailParams(true);
                        GoogleCodeEd->clear();
                        NextClick();
                        return;
                    }
                }
                throw;
            }
        } else if (yahoo || FCheckResult == crtYandex) {
            try {
                if (yahoo) YahooGetTokens(typed, access, refresh, email, FCodeVerifier, nullptr);
                else YandexGetTokens(typed, access, refresh, email, nullptr);
            } catch (...) {
                if (GoogleCodeEd->isVisible())
                    ShowMessageBoxOwned(this, GetLangStr(4270), GetLangStr(80), MB_OK | MB_ICONERROR);
                throw;
            }
        } else {
            try {
                GoogleGetTokens(typed, access, refresh, nullptr);
            } catch (...) {
                if (GoogleCodeEd->isVisible())
                    ShowMessageBoxOwned(this, GetLangStr(4270), GetLangStr(80), MB_OK | MB_ICONERROR);
                throw;
            }
            if (!GoogleScopeGranted()) {
                HideStatus();
                ShowMessageBoxOwned(this, GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
                endEarly();
                return;
            }
            email = GoogleAccountEMail(access, refresh, {});
        }
    } catch (...) {
        endEarly();
        return;
    }
    MailWizardLog(QStringLiteral("Successful getting tokens"));
    if (email.toLower() != address.toLower()) {
        HideStatus();
        ShowMessageBoxOwned(this, MailSetupFormat(GetLangStr(4290), {email, address}), GetLangStr(80), MB_OK | MB_ICONERROR);
        endEarly();
        return;
    }
    InLoginEd->setText(QStringLiteral("XOAUTH2"));
    InPassEd->setText(refresh);
    ShowPage3Step();
    GoTo(Page4);
    GoogleCodeEd->clear();
    HideStatus();
    UpdateButtons();
}
