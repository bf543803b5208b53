/*
 * Runs the dialog that sets up a sync account and, if asked, a mail account from the same sign-in.
 * One stack holds four pages: account data, waiting for Google, phone pairing, and name with
 * schedule; PageEnabled decides which of them an account passes through. Control runs from the
 * Next button, or from a received sign-in code or an accepted phone, through GuardedNext into
 * NextBtnClick, which checks the current page and then moves on or calls FinishWizard.
 * FinishWizard writes the rows in one transaction and files the profile's secrets after the
 * commit. CloseWizard frees the listener and pairing servers before it starts the new profile's
 * first run, because that run needs their ports.
 */
#include "sync/forms/accounts/SyncWizard.h"

#include "admin/options/OptionsSyncHooks.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/CheckDBConnect.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/SyncProfile.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/HandOff.h"
#include "core/settings/LogFiles.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/Tags.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UserPrompts.h"
#include "core/web/WebFunctions.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/transfer/MailOAuth.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/auth/AuthRedirectListener.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/ThreadManager.h"
#include "sync/forms/accounts/GoogleCalDlg.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/iphone/iPhoneServer.h"
#include "sync/toodledo/ToodledoSync.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/OutlookShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Days for the rows of the two date range boxes, matched by index, so a row added to language text
// 4296 or 4297 needs its number here at the same place. Row 5 of the first box gives 9125 days,
// which is 25 years of 365 days.
constexpr int SWDateFromDays[] = {30, 90, 180, 365, 730, 9125};
constexpr int SWDateToDays[] = {180, 365, 730, 9125};

bool SWIn(TSyncType Type, std::initializer_list<TSyncType> Types) {
    for (TSyncType t : Types)
        if (t == Type) return true;
    return false;
}

// Tests one kind's bit in a set of kinds: with the bits of tasks and notes set, asking for
// contacts gives false.
bool SWHas(TItemTypes Types, TItemType Kind) {
    return (Types & ItemTypeBit(Kind)) != 0;
}

bool SWIsMicrosoft(TSyncType Type) {
    return SWIn(Type, {stOutlookCom, stMSToDo, stExchange});
}

// The parent owns the new field, so nobody deletes it by hand. The object name lets the widget be
// found by name from outside.
QLineEdit* SWEdit(QWidget* Parent, const char* Name, bool Masked = false) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1StringView(Name));
    if (Masked) e->setEchoMode(QLineEdit::Password);
    return e;
}

// setChecked runs before the caller connects anything, so the starting state sets off no handler.
QCheckBox* SWBox(QWidget* Parent, const char* Name, int Text, bool Checked = false) {
    auto* b = new QCheckBox(GetLangStr(Text), Parent);
    b->setObjectName(QLatin1StringView(Name));
    b->setChecked(Checked);
    return b;
}

// Stacks a caption over a field in one widget, so hiding the panel hides both and later code need
// ask only the panel's isHidden. Field is moved from its former parent to the panel; Caption may
// be null when the caller has no need to change the text.
QWidget* SWPanel(QWidget* Parent, const char* Name, QLabel** Caption, QWidget* Field, const QString& Text) {
    auto* pan = new QWidget(Parent);
    pan->setObjectName(QLatin1StringView(Name));
    auto* lay = new QVBoxLayout(pan);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(Text, pan);
    lay->addWidget(label);
    Field->setParent(pan);
    lay->addWidget(Field);
    if (Caption) *Caption = label;
    return pan;
}

// The redirect port an authorisation address returns to; 0 when it names none.
quint16 SWRedirectPort(const QString& URL) {
    // The inner address is percent-encoded inside the outer one and must be decoded before its
    // port can be read: a redirect_uri ending in "%3A8085" becomes ":8085" and gives 8085. Without
    // the parameter the URL is empty and port(0) gives 0.
    const QUrl redirect(QUrlQuery(QUrl(URL)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    return quint16(qMax(0, redirect.port(0)));
}

// A radio caption wider than its button (less the room of the circle)
// breaks its line before the parenthesis.
QString SWFitCaption(const QString& Caption, const QFontMetrics& Metrics, int ButtonWidth) {
    // The widest line counts, not the whole text, since a caption may already hold line breaks. A
    // button of 200 pixels leaves 176 for the text: a line of 176 is kept, one of 177 makes each "
    // (" in the caption start a new line.
    int widest = 0;
    for (const QString& line : Caption.split(u'\n')) widest = qMax(widest, Metrics.horizontalAdvance(line));
    if (widest <= ButtonWidth - 24) return Caption;
    QString fitted = Caption;
    return fitted.replace(QLatin1StringView(" ("), QLatin1StringView("\n("));
}

// The state value ties a redirect to the sign-in that asked for it. An address without one gives
// an empty string, which WMCopyData takes as nothing to compare.
QString SWStateOf(const QString& URL) {
    return QUrlQuery(QUrl(URL)).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

} // namespace

// Turns a service and its credentials into mail server settings without touching the dialog or the
// database. Incoming port and SSL are not set here, so they keep the defaults of
// TWizardMailPreset. Secret is a password for iCloud and an OAuth token for the other services.
TWizardMailPreset WizardMailPreset(TSyncType SyncType, const QString& Address, const QString& Secret, bool IMAPOnly) {
    TWizardMailPreset m;
    m.Email = Address;
    const bool oauth = SyncType != stiCloud;
    // With OAuth the login field holds the marker XOAUTH2 in place of the address, so the address
    // is kept in DisplayLogin as well. iCloud logs in with the address itself and leaves
    // DisplayLogin as it was.
    m.InLogin = oauth ? QStringLiteral("XOAUTH2") : Address;
    m.InPass = Secret;
    m.OutLogin = m.InLogin;
    m.OutPass = Secret;
    if (oauth) m.DisplayLogin = Address;
    if (SyncType == stGoogle) {
        m.InServer = QStringLiteral("imap.gmail.com");
        m.OutServer = QStringLiteral("smtp.gmail.com");
        m.OutPort = 465;
        m.OutSSL = 2;
    } else if (SyncType == stiCloud) {
        // iCloud's SMTP speaks STARTTLS on 587.
        m.InServer = QStringLiteral("imap.mail.me.com");
        m.OutServer = QStringLiteral("smtp.mail.me.com");
        m.OutPort = 587;
        m.OutSSL = 1;
    } else {
        const QString domain = Address.mid(Address.indexOf(u'@') + 1).toLower();
        bool consumer = false;
        for (const char* d : {"hotmail.", "live.", "msn.", "outlook."})
            if (domain.startsWith(QLatin1StringView(d))) consumer = true;
        m.InServer = consumer ? QStringLiteral("imap-mail.outlook.com") : QStringLiteral("outlook.office365.com");
        m.OutServer = consumer ? QStringLiteral("smtp-mail.outlook.com") : QStringLiteral("smtp.office365.com");
        m.OutPort = 587;
        m.OutSSL = 1;
        // This protocol is chosen just for stExchange and just while IMAP was not asked for. After
        // the mail-only sign-in IMAPOnly is true, and the preset's default protocol stays.
        if (SyncType == stExchange && !IMAPOnly) m.InProtocol = 2;
    }
    return m;
}

// Joins host and database with a colon: server "\\box" and database "D\plan" give "box:D\plan",
// because the two leading backslashes are cut. A database text that itself starts with two
// backslashes makes the server field irrelevant.
QString VexaServerConnectionName(const QString& Server, const QString& Database) {
    // The rule of the server profile's run, so the wizard tests what the
    // run will open: a typed "\\host\C\path" names its own host.
    if (Database.startsWith(QLatin1StringView("\\\\"))) return ServerDatabaseName(Database);
    QString server = Server;
    if (server.startsWith(QLatin1StringView("\\\\"))) server = server.mid(2);
    return server + u':' + Database;
}

// Returns a reference to one shared function object, so a caller can put another function in its
// place. The replacement then holds for every later wizard of the process, until it is set back.
// The other static hooks below work the same way.
std::function<bool(const QString&, const QString&, const QString&)>& TSyncWizardDialog::CheckServerConnection() {
    static std::function<bool(const QString&, const QString&, const QString&)> check =
        [](const QString& Name, const QString& User, const QString& Password) {
            return TCheckDBConnectThread::Check(Name, User, Password);
        };
    return check;
}

// Both the sign-in pages and the Apple help link go through this function, so replacing it catches
// each address the wizard opens.
std::function<bool(const QString&)>& TSyncWizardDialog::OpenBrowser() {
    static std::function<bool(const QString&)> open = [](const QString& URL) { return OpenLink(URL); };
    return open;
}

// CloseWizard calls this as its last step with the new profile's id. The run is started first and
// the schedule is read again after it, so the new profile joins the timed runs.
std::function<void(qint32)>& TSyncWizardDialog::StartFirstRun() {
    static std::function<void(qint32)> start = [](qint32 id) {
        StartSyncThread(id);
        ReloadSyncSchedule();
    };
    return start;
}

// Empty unless someone sets it, so the caller tests it first. It runs at the end of
// FillWizardProfile, inside the open transaction and while the secrets are still in the profile,
// so what it changes is what gets stored.
std::function<void(TThreadParam&)>& TSyncWizardDialog::BeforeProfileStore() {
    static std::function<void(TThreadParam&)> hook;
    return hook;
}

// Empty by default. It is called once for a new server, before the search for a free port; a port
// set here is overwritten by that search.
std::function<void(TiPhoneServer&)>& TSyncWizardDialog::PrepareiPhoneServer() {
    static std::function<void(TiPhoneServer&)> hook;
    return hook;
}

// The Android counterpart, called at the same point: after the version and the callback are set,
// before the first attempt to listen.
std::function<void(TAndroidServerExt&)>& TSyncWizardDialog::PrepareAndroidServer() {
    static std::function<void(TAndroidServerExt&)> hook;
    return hook;
}

std::function<void()>& TSyncWizardDialog::RefreshJumpList() {
    // On this platform the jump list is the launcher entry's actions, which
    // the main window rewrites; without a main window there is none.
    static std::function<void()> refresh = [] {
        if (IMainWindow* main = ShellMainWindow()) main->UpdateJumpList(false);
    };
    return refresh;
}

namespace {
// Holds the one log shared by all wizards. It returns a reference to the pointer so that WizardLog
// can create the log and CloseWizardLog can set it back to null.
TLog*& SWLog() {
    static TLog* log = nullptr;
    return log;
}
} // namespace

// Creates the log on the first line written, so without full logging no TLog is made. The setting
// is read on each call, and turning it off stops the lines but leaves an open log open.
void WizardLog(quint32 Id, const QString& Text) {
    if (!FullLogsEnabled()) return;
    TLog*& log = SWLog();
    if (!log) {
        log = new TLog(QStringLiteral("SyncWizard"));
        // The log is not owned by a Qt parent, so the end of the application has to delete it. A
        // log opened again after CloseWizardLog adds a second connection; the extra call finds a
        // null pointer and does nothing.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { CloseWizardLog(); });
    }
    log->Add(Id, Text);
}

void CloseWizardLog() {
    delete SWLog();
    // Without the null the next WizardLog would write to a deleted log; with it, that call opens a
    // new one.
    SWLog() = nullptr;
}

// Gives an empty string while no log is open, which also covers the case that full logging was off
// all along.
QString WizardLogFile() {
    return SWLog() ? SWLog()->FileName() : QString();
}

// Builds all four pages at once and fills them for SyncType. The order of the addWidget calls on
// PageControl1 matters, since its indexes 0 to 3 are the page numbers used by PageEnabled,
// UpdateBtn and NextBtnClick. OnlyType is -1 to tick every kind on offer, or one kind to tick that
// one alone.
TSyncWizardDialog::TSyncWizardDialog(QWidget* Parent, int SyncType, int OnlyType)
    : QDialog(Parent), FSyncType(TSyncType(SyncType)), FOnlyType(OnlyType) {
    setObjectName(QStringLiteral("TSyncWizardDialog"));
    setWindowTitle(GetLangStr(4200));
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body);
    StepsLB = new QListWidget(this);
    StepsLB->setObjectName(QStringLiteral("StepsLB"));
    StepsLB->setFixedWidth(233);
    StepsLB->setStyleSheet(QStringLiteral("QListWidget { background: #F0F0F0; }"));
    StepsLB->setSelectionMode(QAbstractItemView::NoSelection);
    body->addWidget(StepsLB);
    PageControl1 = new QStackedWidget(this);
    body->addWidget(PageControl1, 1);

    // Page 0: the account data.
    auto* p0 = new QWidget;
    auto* l0 = new QVBoxLayout(p0);
    URLEd = SWEdit(p0, "URLEd");
    URLPan = SWPanel(p0, "URLPan", &Label4, URLEd, GetLangStr(4206));
    LoginEd = SWEdit(p0, "LoginEd");
    LoginPan = SWPanel(p0, "LoginPan", &Label2, LoginEd, GetLangStr(97));
    PassEd = SWEdit(p0, "PassEd", true);
    PassPan = SWPanel(p0, "PassPan", nullptr, PassEd, GetLangStr(91));
    iCloudPassLab = new QLabel(QStringLiteral("<a href=\"help\">%1</a>").arg(GetLangStr(4261).toHtmlEscaped()), PassPan);
    iCloudPassLab->setObjectName(QStringLiteral("iCloudPassLab"));
    PassPan->layout()->addWidget(iCloudPassLab);
    connect(iCloudPassLab, &QLabel::linkActivated, this,
            [] { OpenBrowser()(QStringLiteral("https://support.apple.com/en-us/HT204397")); });
    VexaGB = new QGroupBox(GetLangStr(3303), p0);
    VexaGB->setObjectName(QStringLiteral("VexaGB"));
    auto* lv = new QVBoxLayout(VexaGB);
    VexaLoginEd = SWEdit(VexaGB, "VexaLoginEd");
    // textEdited comes from the user's typing and not from setText, so this handler does not call
    // itself. setText puts the cursor at the end, which would make typing in the middle
    // impossible, hence the saved position.
    connect(VexaLoginEd, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = VexaLoginEd->cursorPosition();
        VexaLoginEd->setText(t.toUpper());
        VexaLoginEd->setCursorPosition(pos);
    });
    VexaPassEd = SWEdit(VexaGB, "VexaPassEd", true);
    VexaDataPassEd = SWEdit(VexaGB, "VexaDataPassEd", true);
    for (QWidget* w : {static_cast<QWidget*>(VexaLoginEd), static_cast<QWidget*>(VexaPassEd),
                       static_cast<QWidget*>(VexaDataPassEd)})
        lv->addWidget(w);
    TasksPan = new QWidget(p0);
    auto* lt = new QHBoxLayout(TasksPan);
    lt->setContentsMargins(0, 0, 0, 0);
    TasksCB = SWBox(TasksPan, "TasksCB", 121);
    GoogleCalBtn = new QPushButton(GetLangStr(3911), TasksPan);
    GoogleCalBtn->setObjectName(QStringLiteral("GoogleCalBtn"));
    CalendarsCB = new QComboBox(TasksPan);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    TasksParamPan = new QWidget(TasksPan);
    auto* ld = new QHBoxLayout(TasksParamPan);
    DateRangeFromCB = new QComboBox(TasksParamPan);
    // One language text holds all rows, parted by carriage returns. Their order must agree with
    // SWDateFromDays, and that of the next box with SWDateToDays.
    DateRangeFromCB->addItems(GetLangStr(4296).split(u'\r'));
    DateRangeToCB = new QComboBox(TasksParamPan);
    DateRangeToCB->addItems(GetLangStr(4297).split(u'\r'));
    ld->addWidget(DateRangeFromCB);
    ld->addWidget(DateRangeToCB);
    for (QWidget* w : {static_cast<QWidget*>(TasksCB), static_cast<QWidget*>(GoogleCalBtn),
                       static_cast<QWidget*>(CalendarsCB), TasksParamPan})
        lt->addWidget(w);
    ToDosCB = SWBox(p0, "ToDosCB", 122);
    NotesCB = SWBox(p0, "NotesCB", 123);
    ContCB = SWBox(p0, "ContCB", 124);
    PassEntryPan = new QWidget(p0);
    auto* lp = new QVBoxLayout(PassEntryPan);
    lp->setContentsMargins(0, 0, 0, 0);
    PassEntryCB = SWBox(PassEntryPan, "PassEntryCB", 128);
    MasterPassPan = new QWidget(PassEntryPan);
    auto* lm = new QHBoxLayout(MasterPassPan);
    MasterPassEd = SWEdit(MasterPassPan, "MasterPassEd", true);
    MasterPassLab = new QLabel(GetLangStr(4241), MasterPassPan);
    // Room for a password of a usual length; the label takes the rest.
    MasterPassEd->setMinimumWidth(MasterPassEd->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14);
    MasterPassLab->setWordWrap(true);
    lm->addWidget(MasterPassEd);
    lm->addWidget(MasterPassLab, 1);
    lp->addWidget(PassEntryCB);
    lp->addWidget(MasterPassPan);
    MailCB = SWBox(p0, "MailCB", 127);
    OutlPan = new QWidget(p0);
    OutlPan->setObjectName(QStringLiteral("OutlPan"));
    {
        auto* lo = new QGridLayout(OutlPan);
        lo->setContentsMargins(0, 0, 0, 0);
        OutlProfRB = new QRadioButton(GetLangStr(4216), OutlPan);
        OutlProfRB->setObjectName(QStringLiteral("OutlProfRB"));
        OutlProfRB->setChecked(true);
        OutlPSTRB = new QRadioButton(GetLangStr(4230), OutlPan);
        OutlPSTRB->setObjectName(QStringLiteral("OutlPSTRB"));
        OutlFileCB = new QComboBox(OutlPan);
        OutlFileCB->setObjectName(QStringLiteral("OutlFileCB"));
        OutlOpenBtn = new QPushButton(GetLangStr(4316), OutlPan);
        OutlOpenBtn->setObjectName(QStringLiteral("OutlOpenBtn"));
        lo->addWidget(OutlProfRB, 0, 0, 1, 2);
        lo->addWidget(OutlPSTRB, 1, 0, 1, 2);
        lo->addWidget(OutlFileCB, 2, 0);
        lo->addWidget(OutlOpenBtn, 2, 1);
    }
    OutlComLab = new QLabel(GetLangStr(4277), p0);
    OutlComLab->setWordWrap(true);
    for (QWidget* w : {URLPan, LoginPan, PassPan, static_cast<QWidget*>(VexaGB), TasksPan,
                       static_cast<QWidget*>(ToDosCB), static_cast<QWidget*>(NotesCB), static_cast<QWidget*>(ContCB),
                       PassEntryPan, static_cast<QWidget*>(MailCB), OutlPan, static_cast<QWidget*>(OutlComLab)})
        l0->addWidget(w);
    l0->addStretch();
    PageControl1->addWidget(p0);

    // Page 1: waiting for the Google sign-in.
    auto* p1 = new QWidget;
    auto* l1 = new QVBoxLayout(p1);
    TagText1 = new QLabel(p1);
    TagText1->setWordWrap(true);
    // The field stays out of sight and serves as the place where a received code waits. Google and
    // Microsoft sign-in both read it, and on page 1 its text is what enables Next.
    GoogleCodeEd = SWEdit(p1, "GoogleCodeEd");
    GoogleCodeEd->hide();
    l1->addWidget(TagText1);
    l1->addWidget(GoogleCodeEd);
    l1->addStretch();
    PageControl1->addWidget(p1);

    // Page 2: phone pairing.
    auto* p2 = new QWidget;
    auto* l2 = new QVBoxLayout(p2);
    TagText2 = new QLabel(p2);
    TagText2->setWordWrap(true);
    TagText2->setTextFormat(Qt::RichText);
    l2->addWidget(TagText2);
    AndrPan = new QWidget(p2);
    auto* lAndr = new QVBoxLayout(AndrPan);
    lAndr->setContentsMargins(0, 0, 0, 0);
    AndrLab = new QLabel(AndrPan);
    AndrLab->setObjectName(QStringLiteral("AndrLab"));
    AndrLab->setWordWrap(true);
    AndrLab->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lAndr->addWidget(AndrLab);
    AndrPan->hide();
    l2->addWidget(AndrPan);
    // The link acts for the iPhone server alone, and the port it now uses is offered as the
    // starting text. Leaving the input box with Cancel changes nothing.
    connect(TagText2, &QLabel::linkActivated, this, [this](const QString& Link) {
        if (Link != QLatin1StringView("ChangePort") || !FiPhoneServer) return;
        QString value = QString::number(FiPhoneServer->Port());
        if (InputText(this, GetLangStr(4252), GetLangStr(4253), value)) ChangePort(value);
    });
    l2->addStretch();
    PageControl1->addWidget(p2);

    // Page 3: name, schedule and direction.
    auto* p3 = new QWidget;
    auto* l3 = new QVBoxLayout(p3);
    NameEd = SWEdit(p3, "NameEd");
    RunPan = new QWidget(p3);
    auto* lr = new QVBoxLayout(RunPan);
    // The texts of the options page's same boxes; the minutes follow their box on one row.
    OnStartCB = SWBox(RunPan, "OnStartCB", 4310, true);
    OnExitCB = SWBox(RunPan, "OnExitCB", 4311, true);
    auto* everyRow = new QWidget(RunPan);
    auto* le = new QHBoxLayout(everyRow);
    le->setContentsMargins(0, 0, 0, 0);
    RunEveryCB = SWBox(everyRow, "RunEveryCB", 4312, true);
    RunEveryUD = new QSpinBox(everyRow);
    RunEveryUD->setObjectName(QStringLiteral("RunEveryUD"));
    RunEveryUD->setRange(0, 10000);
    RunEveryUD->setValue(10);
    le->addWidget(RunEveryCB);
    le->addWidget(RunEveryUD);
    le->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(OnStartCB), static_cast<QWidget*>(OnExitCB), everyRow})
        lr->addWidget(w);
    // Keeps box and minutes in step, where 0 minutes stands for no repeated run. Unticking sets 0;
    // ticking again finds 0 and sets 1, not the former value. It listens to clicked, which
    // setChecked does not emit, so the reverse link on the spin box cannot loop back here.
    connect(RunEveryCB, &QCheckBox::clicked, this, [this](bool On) {
        if (On && RunEveryUD->value() == 0) RunEveryUD->setValue(1);
        if (!On) RunEveryUD->setValue(0);
    });
    // The other half of the pair: typing 0 unticks the box and a number above 0 ticks it, also
    // when PreparePage3 sets the value.
    connect(RunEveryUD, &QSpinBox::valueChanged, this, [this](int V) { RunEveryCB->setChecked(V != 0); });
    DirectionPan = new QWidget(p3);
    auto* lir = new QVBoxLayout(DirectionPan);
    Direction1RB = new QRadioButton(DirectionPan);
    Direction2RB = new QRadioButton(DirectionPan);
    Direction3RB = new QRadioButton(DirectionPan);
    Direction1RB->setChecked(true);
    // Ticked to match the first direction, which is the one chosen at the start. The handlers of
    // the three direction buttons below keep that pairing.
    DeleteItemsCB = SWBox(DirectionPan, "DeleteItemsCB", 4225, true);
    for (QWidget* w : {static_cast<QWidget*>(Direction1RB), static_cast<QWidget*>(Direction2RB),
                       static_cast<QWidget*>(Direction3RB), static_cast<QWidget*>(DeleteItemsCB)})
        lir->addWidget(w);
    connect(DeleteItemsCB, &QCheckBox::clicked, this, [this](bool On) {
        // Deleting on one side only is confirmed for a phone.
        const int direction = GetDirection();
        if (!On || direction == 0 || !SWIn(FSyncType, {stiPhone, stAndroid})) return;
        const QString phone = GetLangStr(FSyncType == stiPhone ? 4258 : 4257);
        const QString program = GetLangStr(4256);
        const QString text = direction == 1 ? Format(GetLangStr(4237), {phone, program})
                                            : Format(GetLangStr(4237), {program, phone});
        if (ShowMessageBox(text, GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            DeleteItemsCB->setChecked(false);
    });
    // Choosing a direction resets the delete box: on for the first, off for the other two.
    // setChecked emits no clicked, so the phone warning above does not appear here but waits until
    // the user ticks the box.
    connect(Direction1RB, &QRadioButton::clicked, this, [this] { DeleteItemsCB->setChecked(true); });
    connect(Direction2RB, &QRadioButton::clicked, this, [this] { DeleteItemsCB->setChecked(false); });
    connect(Direction3RB, &QRadioButton::clicked, this, [this] { DeleteItemsCB->setChecked(false); });
    LocalAccPan = new QWidget(p3);
    auto* la = new QVBoxLayout(LocalAccPan);
    LocalAccCB = SWBox(LocalAccPan, "LocalAccCB", 4218);
    la->addWidget(LocalAccCB);
    la->addWidget(new QLabel(GetLangStr(4219), LocalAccPan));
    // The attachments box reads "Attachments", as on the options page.
    AndrAttachmCB = SWBox(p3, "AndrAttachmCB", 204, true);
    AndrTextPan = new QLabel(GetLangStr(4248), p3);
    AndrTextPan->setObjectName(QStringLiteral("AndrTextPan"));
    AndrTextPan->setWordWrap(true);
    SyncNowCB = SWBox(p3, "SyncNowCB", 4214, true);
    AndrSyncLab = new QLabel(GetLangStr(4243), p3);
    AndrSyncLab->setObjectName(QStringLiteral("AndrSyncLab"));
    AndrSyncLab->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(NameEd), RunPan, DirectionPan, static_cast<QWidget*>(AndrAttachmCB),
                       static_cast<QWidget*>(AndrTextPan), LocalAccPan, static_cast<QWidget*>(SyncNowCB),
                       static_cast<QWidget*>(AndrSyncLab)})
        l3->addWidget(w);
    l3->addStretch();
    PageControl1->addWidget(p3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    PrevBtn = new QPushButton(GetLangStr(14), this);
    NextBtn = new QPushButton(GetLangStr(15), this);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    buttons->addWidget(PrevBtn);
    buttons->addWidget(NextBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    NextBtn->setDefault(true);

    // Puts one second between the arrival of a code and its use. The listener's callback can thus
    // return, and the exchange, which may show message boxes, runs from the event loop and not
    // inside that callback.
    ServerTimer = new QTimer(this);
    ServerTimer->setSingleShot(true);
    ServerTimer->setInterval(1000);
    connect(ServerTimer, &QTimer::timeout, this, [this] { ServerTimerTimer(); });

    connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
    // The click goes through GuardedNext because NextBtnClick may throw, and an exception must not
    // leave a Qt slot.
    connect(NextBtn, &QPushButton::clicked, this, [this] { GuardedNext(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(URLEd, &QLineEdit::editingFinished, this, [this] { URLEdExit(); });
    // The chooser gets the kinds now ticked and the tokens held so far, which may still be empty
    // before the sign-in. FGoogleCalSelected goes into the profile later on.
    connect(GoogleCalBtn, &QPushButton::clicked, this, [this] {
        ShowGoogleCalDialog(GetCheckedItemTypes(), FToken, FRefreshToken, FGoogleCalSelected);
        UpdateBtn();
    });
    // textChanged also follows setText, so a code or a name filled in by the program updates Next
    // as typing does. The master password is not listed, since UpdateBtn does not test it;
    // NextBtnClick asks for it instead.
    for (QLineEdit* e : {URLEd, LoginEd, VexaLoginEd, VexaPassEd, NameEd, GoogleCodeEd})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
    for (QCheckBox* b : {TasksCB, ToDosCB, NotesCB, ContCB, PassEntryCB, MailCB})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateBtn(); });
    for (QRadioButton* b : {OutlProfRB, OutlPSTRB})
        connect(b, &QRadioButton::clicked, this, [this] { OutlRBClick(); });
    connect(OutlOpenBtn, &QPushButton::clicked, this, [this] { OutlOpenBtnClick(); });
    connect(OutlFileCB, &QComboBox::currentIndexChanged, this, [this] { UpdateBtn(); });

    ApplyFormFont(this);
    StepsLB->setStyleSheet(StepsLB->styleSheet());
    // These defaults, 30 days back and 9125 days ahead, must be set before PreparePage0, which
    // moves the first box to its last row for CalDAV.
    DateRangeFromCB->setCurrentIndex(0);
    DateRangeToCB->setCurrentIndex(3);
    FResult.clear();
    // A second way for a sign-in code to arrive: text handed to the window goes to WMCopyData, and
    // the other callback brings the wizard to the front.
    AllowCopyDataMessages(
        this, QStringLiteral("TSyncWizardDialog"), [this](quint64, const QString& Text) { return WMCopyData(Text); },
        [this] {
            raise();
            activateWindow();
        });
    // The store lists are read for an Outlook account alone, because listing them logs on to MAPI.
    if (FSyncType == stOutlook) LoadOutlookStores();
    PageControl1->setCurrentIndex(-1);
    // The panels must be shown or hidden before GoToPage reaches UpdateBtn, which skips the fields
    // of hidden panels when it decides on Next.
    PreparePage0();
    GoToPage(0);
}

// Fills the lists behind the two Outlook choices, data files and profile stores. Without an
// Outlook shell, or when its check fails, the logon is skipped and the remembered data files are
// still offered. The flag is set at the start, so a failed attempt is not repeated in the same
// dialog.
void TSyncWizardDialog::LoadOutlookStores() {
    if (FOutlStoresLoaded) return;
    FOutlStoresLoaded = true;
    IOutlookShell* outlook = ShellInterface<IOutlookShell>();
    const TOptionsSyncHooks& hooks = OptionsSyncHooks();
    if (outlook && outlook->CheckOutlookStores()) {
        bool loggedOn = false;
        try {
            outlook->MAPILogOn(QStringLiteral("VexaProfile"));
            // Set after the logon has succeeded, so the log-off below runs just when there is a
            // session to end.
            loggedOn = true;
            QStringList stores;
            int defaultIndex = -1;
            if (hooks.ListDefaultStores) hooks.ListDefaultStores(stores, defaultIndex, false);
            // The default store ends on top, the others below it in their order.
            QStringList recent = Settings::Tasks::OutlSyncFiles.Get();
            for (qsizetype i = stores.size() - 1; i >= 0; --i)
                if (i != defaultIndex) MoveToTop(recent, stores[i]);
            if (defaultIndex >= 0 && defaultIndex < stores.size()) MoveToTop(recent, stores[defaultIndex]);
            Settings::Tasks::OutlSyncFiles.Set(recent);
            QStringList profiles;
            int defaultProfile = -1;
            if (hooks.ListMAPIProfiles) hooks.ListMAPIProfiles(profiles, defaultProfile);
            // A profile named "Outlook" is preferred, then the default one, then the first in the
            // list. With no profile the name stays empty and no stores are asked for.
            if (profiles.contains(QStringLiteral("Outlook")))
                FOutlProfileName = QStringLiteral("Outlook");
            else if (defaultProfile >= 0 && defaultProfile < profiles.size())
                FOutlProfileName = profiles[defaultProfile];
            else if (!profiles.isEmpty())
                FOutlProfileName = profiles.first();
            if (!FOutlProfileName.isEmpty() && hooks.ListProfileStores) {
                int defaultStore = -1;
                hooks.ListProfileStores(FOutlProfileName, FOutlProfiles, defaultStore);
            }
        } catch (const std::exception& e) {
            // The lists stay as far as they were filled; a data file can
            // still be chosen by hand.
            WizardLog(0, QStringLiteral("Outlook stores not listed: ") + QString::fromUtf8(e.what()));
        }
        // The log-off has its own handler, so it also runs after a failed listing, and a failure
        // of its own ends in the log without stopping the dialog.
        if (loggedOn) {
            try {
                // The scratch profile goes with the last log-off.
                outlook->MAPILogOff(true);
            } catch (const std::exception& e) {
                WizardLog(0, QStringLiteral("MAPI log-off: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    // Fills the combo from whatever was gathered, so it has to come last and runs on the failed
    // paths too.
    OutlRBClick();
}

// Refills the combo for the chosen radio button: recent data files for the one, the stores of the
// profile found for the other. Each call selects the first row, so an earlier choice in the combo
// is dropped.
void TSyncWizardDialog::OutlRBClick() {
    const bool file = OutlPSTRB->isChecked();
    OutlOpenBtn->setVisible(file);
    {
        // clear and addItems would each report a changed index and run UpdateBtn on a half-filled
        // list. The one call at the end replaces them.
        const QSignalBlocker blocker(OutlFileCB);
        OutlFileCB->clear();
        OutlFileCB->addItems(file ? Settings::Tasks::OutlSyncFiles.Get() : FOutlProfiles);
        if (OutlFileCB->count() > 0) OutlFileCB->setCurrentIndex(0);
    }
    // The popup takes the width of its longest entry plus 6 pixels, so paths longer than the combo
    // stay readable: 300 pixels of text give a minimum of 306.
    int widest = 0;
    const QFontMetrics metrics(OutlFileCB->font());
    for (int i = 0; i < OutlFileCB->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(OutlFileCB->itemText(i)));
    OutlFileCB->view()->setMinimumWidth(widest + 6);
    UpdateBtn();
}

void TSyncWizardDialog::OutlOpenBtnClick() {
    QString file = OutlFileCB->currentText();
    if (!ExecuteOpenDialog(this, file, QStringLiteral(".pst"), QStringLiteral("*.pst|*.pst"))) return;
    QStringList recent = Settings::Tasks::OutlSyncFiles.Get();
    // The chosen file becomes the first entry of the saved list, and since OutlRBClick selects row
    // 0, it is also the one now shown. Cancelling the file dialog returns before anything is
    // saved.
    MoveToTop(recent, file);
    Settings::Tasks::OutlSyncFiles.Set(recent);
    OutlRBClick();
}

// FCalendars must live as long as the rows of the combo, which point into it; CloseWizard
// therefore clears the combo first. Without an open database the combo stays empty, and
// FillWizardProfile then stores no calendar.
void TSyncWizardDialog::FillCalendars() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (!FCalendars) FCalendars = std::make_unique<TCalendarList>(*db);
    FillCalendarCombo(FCalendars.get(), CalendarsCB, GetDefaultCalendar(*db, 1, false, true), false);
}

// Covers a dialog that is destroyed without done having run. After a normal close FClosed is set
// and the call returns at once.
TSyncWizardDialog::~TSyncWizardDialog() {
    CloseWizard();
}

int TSyncWizardDialog::ActivePage() const {
    return PageControl1->currentIndex();
}

// Collects the ticked boxes as bits. Mail is left out on purpose of the result, so 0 means that no
// profile is needed, which callers read as a mail-only account.
TItemTypes TSyncWizardDialog::GetCheckedItemTypes() const {
    TItemTypes types = 0;
    const std::pair<QCheckBox*, TItemType> boxes[] = {
        {TasksCB, itTask}, {ToDosCB, itToDo}, {NotesCB, itNote}, {ContCB, itContact}, {PassEntryCB, itPassEntry}};
    // isHidden reports whether the box itself was hidden. isVisible would be false for a box on a
    // page not shown at the moment, and the kinds would be lost on page 3.
    for (const auto& [box, kind] : boxes)
        if (box->isChecked() && !box->isHidden()) types |= ItemTypeBit(kind);
    // For this type the to-do bit is set whatever the boxes say, so the set is never empty.
    if (FSyncType == stMSToDo) types |= ItemTypeBit(itToDo);
    return types;
}

// The number is cast to TSyncDirection when the profile is filled, so 0, 1 and 2 must keep their
// order. 0 is also the answer when no button is checked.
int TSyncWizardDialog::GetDirection() const {
    return Direction2RB->isChecked() ? 1 : Direction3RB->isChecked() ? 2 : 0;
}

// Decides which pages take part. Next, Back and the list of steps all ask here, so a page is left
// out of all three together.
bool TSyncWizardDialog::PageEnabled(int Index) const {
    switch (Index) {
    case 1: {
        if (FSyncType != stGoogle) return false;
        const TItemTypes t = GetCheckedItemTypes();
        const bool mail = MailCB->isChecked() && !MailCB->isHidden();
        if (t == 0 && !mail) return false;
        // The address is compared by its kinds: the state of each address
        // differs, so the address without it is what a sign-in is for.
        return FLastGoogleURL.isEmpty() || FLastGoogleURL != QString::number(t | (mail ? 0x80000000u : 0));
    }
    case 2:
        return SWIn(FSyncType, {stiPhone, stAndroid});
    default:
        return true;
    }
}

// Shows the parts of page 0 that the account type uses. This choice reaches further than the
// display: UpdateBtn demands input from shown panels, and FillWizardProfile stores values from
// them.
void TSyncWizardDialog::PreparePage0() {
    const TSyncType t = FSyncType;
    URLPan->setVisible(SWIn(t, {stCalDav, stCardDav, stOwnCloud, stVexaServer}));
    Label4->setText(GetLangStr(t == stCalDav ? 4211 : t == stCardDav ? 4213 : t == stVexaServer ? 3301 : 4206));
    const bool noLogin = SWIn(t, {stOutlook, stGoogle, stToodledo, stiPhone, stAndroid, stOutlookCom, stMSToDo,
                                  stExchange});
    LoginPan->setVisible(!noLogin);
    Label2->setText(t == stiCloud ? QStringLiteral("Apple ID:") : GetLangStr(t == stVexaServer ? 3302 : 97));
    PassPan->setVisible(!noLogin && t != stVexaServer);
    iCloudPassLab->setVisible(t == stiCloud);
    VexaGB->setVisible(t == stVexaServer);
    OutlPan->setVisible(t == stOutlook);
    const TItemTypes offered = SyncTypeItemTypesOf(t);
    const std::pair<QCheckBox*, TItemType> boxes[] = {{TasksCB, itTask},     {ToDosCB, itToDo},
                                                      {NotesCB, itNote},     {ContCB, itContact},
                                                      {PassEntryCB, itPassEntry}, {MailCB, itMessage}};
    for (const auto& [box, kind] : boxes) {
        // A kind is offered when both the service knows it and its module is enabled. A box that
        // is not offered is also unticked, so code that looks at the tick alone does not see a
        // kind the user could not choose.
        const bool shown = SWHas(offered, kind) && IsModuleEnabled(kind);
        box->setVisible(shown);
        box->setChecked(shown && (FOnlyType == -1 || FOnlyType == int(kind)));
    }
    // The dialog is not on screen yet, so isVisible would be false for every box here; isHidden
    // gives the state just set above.
    TasksPan->setVisible(!TasksCB->isHidden());
    PassEntryPan->setVisible(!PassEntryCB->isHidden());
    GoogleCalBtn->setVisible(t == stGoogle);
    if (t == stGoogle) NotesCB->setText(GetLangStrItem(4229, 2));
    else if (SWIn(t, {stOutlookCom, stExchange})) NotesCB->setText(GetLangStr(4150));
    if (t == stGoogle) PassEntryCB->setText(GetLangStr(4286));
    TasksParamPan->setVisible(SWIn(t, {stGoogle, stCalDav, stiPhone, stAndroid, stOwnCloud, stOutlookCom, stExchange}));
    // CalDAV starts with the longest range back, row 5 or 9125 days, in place of the 30 days set
    // by the constructor.
    if (t == stCalDav) DateRangeFromCB->setCurrentIndex(5);
    CalendarsCB->setVisible(SWIn(t, {stOutlook, stAndroid}));
    // The calendars are loaded once. FCalendars stays null when no database is open, and another
    // call would then try again.
    if (!CalendarsCB->isHidden() && !FCalendars) FillCalendars();
    MasterPassPan->setVisible(SWIn(t, {stGoogle, stiPhone, stAndroid}) && IsModuleEnabled(itPassEntry));
    OutlComLab->setVisible(SWIsMicrosoft(t));
    if (!URLPan->isHidden()) URLEd->setFocus();
    else if (!LoginPan->isHidden()) LoginEd->setFocus();
}

void TSyncWizardDialog::URLEdExit() {
    if (FSyncType == stVexaServer) return;
    const QString v = URLEd->text();
    if (!v.isEmpty() && !v.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive))
        URLEd->setText(QStringLiteral("https://") + v);
}

// Works out the buttons and the step list anew from the present state of the fields. It keeps no
// state of its own, so it may be called after any change, and any new condition for Next belongs
// here along with a signal that triggers it.
void TSyncWizardDialog::UpdateBtn() {
    const int page = ActivePage();
    PrevBtn->setEnabled(page > 0);
    NextBtn->setText(GetLangStr(15));
    bool enabled = true;
    switch (page) {
    case 0: {
        const bool anyBox = GetCheckedItemTypes() != 0 || (MailCB->isChecked() && !MailCB->isHidden());
        // A hidden panel counts as filled. CalDAV for example needs the address, the login and one
        // ticked box, while a Google account needs the box alone. Mail is tested apart, because
        // GetCheckedItemTypes does not report it.
        enabled = (URLPan->isHidden() || !URLEd->text().isEmpty()) &&
                  (LoginPan->isHidden() || !LoginEd->text().isEmpty()) && anyBox &&
                  (OutlPan->isHidden() || !OutlFileCB->currentText().isEmpty()) &&
                  (VexaGB->isHidden() || (!VexaLoginEd->text().isEmpty() && !VexaPassEd->text().isEmpty()));
        break;
    }
    case 1:
        enabled = !GoogleCodeEd->text().isEmpty();
        break;
    case 2:
        // Next does not lead off the pairing page; PhoneInfoReceived moves on once the user has
        // accepted a phone.
        enabled = false;
        break;
    case 3:
        enabled = !NameEd->text().isEmpty();
        NextBtn->setText(GetLangStr(16));
        break;
    default:
        break;
    }
    NextBtn->setEnabled(enabled);
    // These texts and states depend on page 0's type and boxes, so they are refreshed while that
    // page is shown.
    if (page == 0) {
        MasterPassLab->setText(GetLangStr(FSyncType == stGoogle ? 4287 : 4241));
        TagText1->setText(FSyncType == stGoogle ? GetLangStr(4275) + QStringLiteral("\n\n") + GetLangStr(44277)
                                                : GetLangStr(4277));
        CalendarsCB->setEnabled(SWIn(FSyncType, {stOutlook, stAndroid}) && TasksCB->isChecked());
        MasterPassPan->setEnabled(PassEntryCB->isChecked());
    }
    StepsLB->clear();
    static constexpr int captions[] = {4221, 4267, 4220, 4228};
    const int rowHeight = StepsLB->fontMetrics().height() + 13;
    // Pages not in use get no row, so a row's position is not its page number: a CalDAV account
    // shows two rows, for pages 0 and 3. The page number is kept in the row's user data, and the
    // current page is set in bold.
    for (int i = 0; i < 4; ++i) {
        if (!PageEnabled(i)) continue;
        auto* row = new QListWidgetItem(GetLangStr(captions[i]), StepsLB);
        row->setData(Qt::UserRole, i);
        row->setSizeHint(QSize(0, rowHeight));
        if (i == page) {
            QFont f = row->font();
            f.setBold(true);
            row->setFont(f);
        }
    }
}

// Preparation comes before UpdateBtn because PreparePage3 fills the name that UpdateBtn tests.
// Page 0 is prepared by the constructor alone, so what was entered there survives a return to it.
bool TSyncWizardDialog::GoToPage(int Index) {
    PageControl1->setCurrentIndex(Index);
    if (Index == 2) PreparePage2();
    if (Index == 3) PreparePage3();
    UpdateBtn();
    return true;
}

// Checks the current page and then moves on or finishes; a plain return leaves the wizard where it
// is. For a sign-in it runs twice, first to open the browser and again when the code has arrived.
// It may throw, so event handlers call GuardedNext instead.
void TSyncWizardDialog::NextBtnClick() {
    // The IMAP-only choice holds for this action, and for the one that
    // brings back the code of the mail-only sign-in it opened.
    const bool imapOnly = FMSUseIMAP || FIMAPSignInPending;
    // The choice is read above and then cleared, so a later ordinary sign-in does not inherit it.
    // MicrosoftSignIn sets it again when the IMAP sign-in succeeds, and FillWizardMailAccount
    // reads it within the same pass.
    FMSUseIMAP = false;
    const int page = ActivePage();
    const TItemTypes kinds = GetCheckedItemTypes();
    if (page == 0) {
        // Password entries need a master password for Google and the phones. It is asked for here
        // and not in UpdateBtn, so that the user is told what is missing instead of facing a
        // disabled button.
        if (SWIn(FSyncType, {stGoogle, stiPhone, stAndroid}) && SWHas(kinds, itPassEntry) &&
            MasterPassEd->text().isEmpty()) {
            ShowMessageBox(GetLangStr(FSyncType == stiPhone ? 4235 : FSyncType == stAndroid ? 4236 : 4288),
                           GetLangStr(81), MB_OK | MB_ICONWARNING);
            return;
        }
        // Leads to the waiting page when the ticked kinds still need a sign-in. After a sign-in
        // for the same kinds PageEnabled(1) is false, and the code falls through to page 3 without
        // opening the browser.
        if (FSyncType == stGoogle && PageEnabled(1)) {
            if (!GoogleSignIn()) return;
            GoToPage(1);
            return;
        }
        // Microsoft accounts stay on page 0 while the browser is open. The first pass returns here
        // with no token; the pass started by the timer gets the tokens and goes on.
        if (SWIsMicrosoft(FSyncType) && FToken.isEmpty()) {
            if (!MicrosoftSignIn(imapOnly)) return;
        }
        if (FSyncType == stToodledo && FToken.isEmpty()) {
            QString access, refresh;
            ToodledoGetTokens(access, refresh);
            FToken = access;
            FRefreshToken = refresh;
        }
        if (FSyncType == stVexaServer) {
            // The connection is tried with the same name the sync run will open. On failure the
            // wizard stays on page 0 with the entries kept.
            if (!CheckServerConnection()(VexaServerConnectionName(URLEd->text(), LoginEd->text()), VexaLoginEd->text(),
                                         VexaPassEd->text()))
                return;
        }
    }
    // Page 1 is left only with tokens. When GoogleExchange fails it has told the user and, for
    // missing rights, has already gone back to page 0.
    if (page == 1 && FSyncType == stGoogle) {
        if (!GoogleExchange()) return;
    }
    // Without kinds there is no profile to name or schedule, so page 3 is left out: iCloud with
    // mail alone finishes straight from page 0. Google is excepted on page 0, because its sign-in
    // on page 1 normally comes first.
    const bool mailOnly = kinds == 0;
    if (page == 3 || (mailOnly && (page == 1 || page == 2)) || (mailOnly && page == 0 && FSyncType != stGoogle)) {
        FinishWizard();
        return;
    }
    // Skips the pages not in use and ends at 3 at the latest: an iPhone goes from 0 to 2, iCloud
    // with contacts from 0 to 3.
    int next = page + 1;
    while (next < 3 && !PageEnabled(next)) ++next;
    GoToPage(next);
}

// Shows a failure of any step as a message and leaves the wizard open, so the user can correct the
// input and press Next again. The text has to be fetched inside the catch block, while the
// exception is still current.
void TSyncWizardDialog::GuardedNext() {
    try {
        NextBtnClick();
    } catch (...) {
        ShowMessageBox(CurrentExceptionText(), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

void TSyncWizardDialog::PrevBtnClick() {
    // A code left over from an earlier try would enable Next on page 1, so it is dropped when
    // going back.
    GoogleCodeEd->clear();
    int prev = ActivePage() - 1;
    while (prev > 0 && !PageEnabled(prev)) --prev;
    // Sets the page directly and not through GoToPage, so no page is prepared again on the way
    // back. From page 3 a phone account returns to 2, a signed-in Google account to 0.
    PageControl1->setCurrentIndex(qMax(0, prev));
    UpdateBtn();
}

// Makes the listener ready for the redirect of URL, reusing the one object for all sign-ins of
// this dialog. It must be called before the browser opens, or the redirect could find nobody
// listening.
void TSyncWizardDialog::StartListener(const QString& URL) {
    if (!LServer) {
        LServer = std::make_unique<TAuthRedirectListener>();
        LServer->AnswerPage = QStringLiteral("<html><body>") + GetLangStr(3917) + QStringLiteral("</body></html>");
        // The callback just keeps the code and starts the timer; the token exchange happens in
        // ServerTimerTimer.
        LServer->OnRedirect = [this](const QString& Code, const QString&) {
            // One code at a time: a second redirect while one waits changes
            // nothing.
            if (!FResult.isEmpty()) return;
            FResult = Code;
            ServerTimer->stop();
            ServerTimer->start();
        };
    }
    // Set on each call, since every sign-in address carries its own state and a redirect is to be
    // matched with the latest.
    LServer->ExpectedState = SWStateOf(URL);
    const quint16 port = SWRedirectPort(URL);
    // A running listener is kept when its port fits. If the address names 8085 and it listens
    // elsewhere, it is stopped here and started on 8085 below; an address without a port falls
    // back to RedirectPort. A listener that has finished its work is started anew as well.
    if (LServer->IsListening() && LServer->Port() != (port ? port : RedirectPort)) LServer->Stop();
    if (!LServer->IsListening() || LServer->Finished()) {
        LServer->Stop();
        LServer->Start(port ? port : RedirectPort);
    }
}

// Takes a sign-in code out of text handed to the window. It answers 1 when a code was taken and 0
// when the text was ignored: on a page other than 1, with text over MaxHandOffText, without a code
// or with the wrong state.
qint64 TSyncWizardDialog::WMCopyData(const QString& Text) {
    if (ActivePage() != 1 || Text.size() > MaxHandOffText) return 0;
    // Reads the value after a name up to the next "&" or the end, then decodes it:
    // "code=4%2Fab&state=x" gives "4/ab" for "code=".
    auto valueOf = [&Text](QLatin1StringView Name) {
        const qsizetype at = Text.indexOf(Name, 0, Qt::CaseInsensitive);
        if (at < 0) return QString();
        const qsizetype from = at + Name.size();
        const qsizetype end = Text.indexOf(u'&', from);
        return QUrl::fromPercentEncoding(Text.mid(from, end < 0 ? -1 : end - from).toUtf8());
    };
    const QString code = valueOf(QLatin1StringView("code="));
    const QString expected = SWStateOf(FLastAuthURL);
    // When the last sign-in address carried a state, the text must bring the same one back; a
    // missing state then fails too, as it reads as empty.
    if (code.isEmpty() || (!expected.isEmpty() && valueOf(QLatin1StringView("state=")) != expected)) return 0;
    GoogleCodeEd->setText(code);
    UpdateBtn();
    // The exchange runs before this handler returns. GuardedNext shows an error itself, so the
    // answer is 1 even if the exchange fails.
    GuardedNext();
    return 1;
}

void TSyncWizardDialog::ServerTimerTimer() {
    ServerTimer->stop();
    if (FResult.isEmpty()) return;
    raise();
    activateWindow();
    const QString code = FResult;
    // Cleared before GuardedNext, since OnRedirect ignores new codes while FResult is filled. The
    // code is copied first, and a failed exchange thus leaves room for the next redirect.
    FResult.clear();
    GoogleCodeEd->setText(code);
    UpdateBtn();
    GuardedNext();
}

// Opens the browser and returns at once; the code comes back later through the listener or
// WMCopyData. It reports true on each path, so its caller always goes on to page 1.
bool TSyncWizardDialog::GoogleSignIn() {
    const TItemTypes t = GetCheckedItemTypes();
    const bool mail = MailCB->isChecked() && !MailCB->isHidden();
    // Notes and password entries share one argument, and GoogleExchange accordingly checks the
    // Drive right for either of them.
    const QString url = GoogleAuthURL(SWHas(t, itTask), SWHas(t, itToDo), SWHas(t, itNote) || SWHas(t, itPassEntry),
                                      SWHas(t, itContact), mail);
    GoogleCodeEd->hide();
    GoogleCodeEd->clear();
    FResult.clear();
    // WMCopyData takes the expected state from this address, so it must be set before the browser
    // can answer.
    FLastAuthURL = url;
    StartListener(url);
    OpenBrowser()(url);
    return true;
}

// Swaps the code for tokens and checks what was granted. The members are set just after all checks
// have passed, so a refused sign-in leaves the earlier tokens as they were.
bool TSyncWizardDialog::GoogleExchange() {
    const TItemTypes t = GetCheckedItemTypes();
    const bool mail = MailCB->isChecked() && !MailCB->isHidden();
    QString access, refresh;
    if (!GoogleGetTokens(GoogleCodeEd->text(), access, refresh)) {
        ShowMessageBox(GetLangStr(4270), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
    const QString scope = LastGoogleTokenScope;
    // Google lets the user leave out single rights on its consent page, so a successful exchange
    // does not prove that all were given. When the service reports no scope, there is nothing to
    // compare and the check is skipped.
    if (!scope.isEmpty()) {
        const QStringList granted = scope.split(u' ', Qt::SkipEmptyParts);
        // Rights come back as full addresses, so the end of the text is compared: one ending in
        // "/auth/tasks" meets the need of the to-do box.
        auto has = [&granted](const QString& Tail) {
            for (const QString& s : granted)
                if (s.endsWith(Tail)) return true;
            return false;
        };
        bool ok = has(QStringLiteral("/auth/userinfo.email"));
        if (SWHas(t, itTask)) ok = ok && has(QStringLiteral("/auth/calendar"));
        if (SWHas(t, itToDo)) ok = ok && has(QStringLiteral("/auth/tasks"));
        if (SWHas(t, itNote) || SWHas(t, itPassEntry)) ok = ok && has(QStringLiteral("/auth/drive"));
        if (SWHas(t, itContact)) ok = ok && has(QStringLiteral("/auth/contacts"));
        if (mail) ok = ok && has(QStringLiteral("mail.google.com/"));
        // One missing right for a ticked kind refuses the whole sign-in. Back on page 0,
        // FLastGoogleURL is unchanged, so Next opens the sign-in again, and the user may also
        // untick the kind.
        if (!ok) {
            ShowMessageBox(GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
            GoogleCodeEd->clear();
            PageControl1->setCurrentIndex(0);
            UpdateBtn();
            return false;
        }
    }
    FToken = access;
    FRefreshToken = refresh;
    FGoogleEmail = GoogleAccountEMail(FToken, FRefreshToken, {});
    // Recorded last, so an exception in the lines above leaves page 1 enabled. From here on the
    // same kinds need no further sign-in.
    FLastGoogleURL = QString::number(t | (mail ? 0x80000000u : 0));
    return true;
}

// Works in two passes told apart by the code field. With an empty field it opens the browser and
// returns false; with a code in it, it fetches the tokens and returns true. False means that the
// caller has to stop, not that something failed.
bool TSyncWizardDialog::MicrosoftSignIn(bool IMAPOnly) {
    const TItemTypes t = GetCheckedItemTypes();
    const bool mail = MailCB->isChecked() && !MailCB->isHidden();
    // The IMAP sign-in holds for mail alone. As soon as another kind is ticked, the ordinary
    // sign-in is used, whatever IMAPOnly says.
    const bool imap = IMAPOnly && mail && t == 0;
    if (GoogleCodeEd->text().isEmpty()) {
        FResult.clear();
        const bool files = FSyncType == stExchange && SWHas(t, itNote);
        const QString url = imap ? MSMailAuthURL(QString())
                                 : MSAuthURL(SWHas(t, itTask), SWHas(t, itToDo), files, SWHas(t, itContact), mail);
        FLastAuthURL = url;
        // Remembers between the two passes which sign-in was opened, because NextBtnClick has
        // cleared FMSUseIMAP by the time the code arrives.
        FIMAPSignInPending = imap;
        StartListener(url);
        OpenBrowser()(url);
        return false;
    }
    const QString code = GoogleCodeEd->text();
    // The field is emptied before the exchange, so after a failure the next press of Next opens a
    // new sign-in and does not send the used code again.
    GoogleCodeEd->clear();
    FIMAPSignInPending = false;
    WizardLog(0, QStringLiteral("Getting tokens"));
    try {
        QString access, refresh, email;
        if (imap) {
            MSMailGetTokens(code, access, refresh, email, nullptr);
        } else {
            // The scopes are built from the same boxes as the sign-in address in the first pass.
            // The two calls must stay alike, including the rule that notes ask for files with
            // stExchange alone.
            const bool files = FSyncType == stExchange && SWHas(t, itNote);
            MSGetTokens(code, access, refresh, email, nullptr,
                        MSGraphScopes(SWHas(t, itTask), SWHas(t, itToDo), files, SWHas(t, itContact), mail));
        }
        FToken = access;
        FRefreshToken = refresh;
        FOutlookEmail = email;
        FMSUseIMAP = imap;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // This word in the error text marks a mailbox the ordinary interface does not serve. If
        // mail was wanted, a mail-only account is offered; otherwise the user is just told.
        if (text.contains(QLatin1StringView("norestapisupport"))) {
            if (mail) {
                bool show = true;
                if (ShowMessageDialog(GetLangStr(6517) + QStringLiteral("\n\n") + GetLangStr(6518), show, 0, 25,
                                      26)) {
                    // Unticking these boxes is what brings the kinds to 0, the condition for the
                    // IMAP sign-in. NextBtnClick then calls this method again with an empty code
                    // field and opens the second browser page. The outer call still returns false,
                    // as the inner one has done the work.
                    for (QCheckBox* b : {TasksCB, ToDosCB, NotesCB, ContCB}) b->setChecked(false);
                    MailCB->setChecked(true);
                    FMSUseIMAP = true;
                    NextBtnClick();
                }
            } else {
                ShowMessageBox(GetLangStr(6517), GetLangStr(80), MB_OK | MB_ICONERROR);
            }
        } else {
            // The user sees why nothing happened; the text is the client's
            // own, which never carries the token strings.
            ShowMessageBox(text, GetLangStr(80), MB_OK | MB_ICONERROR);
        }
        return false;
    }
    WizardLog(0, QStringLiteral("Successful getting tokens"));
    return true;
}

QString TSyncWizardDialog::DefaultName() const {
    QString base;
    if (SWIn(FSyncType, {stCalDav, stCardDav})) {
        const QString url = URLEd->text();
        const qsizetype start = url.indexOf(QLatin1StringView("//"));
        if (start >= 0) {
            const qsizetype end = url.indexOf(u'/', start + 2);
            base = url.mid(start + 2, end < 0 ? -1 : end - start - 2);
        }
    }
    if (base.isEmpty()) base = TThreadParamList::GetSyncTypeName(FSyncType);
    QStringList names;
    if (TDatabase* db = MainDatabase()) {
        TThreadParamList list(*db);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->SyncType() == FSyncType) names << list[i]->Name();
    }
    QString name = base;
    // Adds a number from 2 up until the name is free: with "a.org" and "A.org2" taken the result
    // is "a.org3", as case does not count. Names are compared among profiles of the same type.
    for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n) name = base + QString::number(n);
    return name;
}

namespace {
// Starts Server on the first port of the range it can listen on; false
// (and stopped) when every one is taken.
template <class S, class F>
bool SWStartOnFreePort(S& Server, quint16 First, quint16 Last, F&& Start) {
    // The counter is wider than a port on purpose: a 16-bit one would wrap from 65535 to 0, and
    // the loop would not end if Last were 65535.
    for (quint32 port = First; port <= Last; ++port) {
        Server.SetPort(quint16(port));
        try {
            Start();
            return true;
        } catch (const EVexaError&) {
            // Stops the server after a failed start, before the next port is set. Errors of other
            // types are not taken for an occupied port and go up to the caller.
            Server.Stop();
        }
    }
    return false;
}
} // namespace

void TSyncWizardDialog::PreparePage2() {
    // The server is made on the first visit and kept until the wizard closes, so going back and
    // forth does not cut off a phone or change the port it was told.
    if (FSyncType == stiPhone && !FiPhoneServer) {
        FiPhoneServer = std::make_unique<TiPhoneServer>();
        // Queued: the question must not run inside the server's read.
        FiPhoneServer->OnInfoReceived = [this](QObject*) {
            // The call is bound to this dialog, so Qt drops it if the dialog is gone before the
            // event loop gets to it.
            QMetaObject::invokeMethod(this, [this] { PhoneInfoReceived(); }, Qt::QueuedConnection);
        };
        if (PrepareiPhoneServer()) PrepareiPhoneServer()(*FiPhoneServer);
        // The result is not needed here: when no port was free the server is not active, and
        // ShowPairingText shows another text for that.
        SWStartOnFreePort(*FiPhoneServer, iPhoneFirstPort, iPhoneLastPort, [this] { FiPhoneServer->Start(); });
    } else if (FSyncType == stAndroid && !FAndroidServer) {
        FAndroidServer = std::make_unique<TAndroidServerExt>();
        FAndroidServer->SetParseThreadID(nullptr);
        FAndroidServer->SetVexaWinVersion(QStringLiteral("Pro ") + ProgramVersion);
        FAndroidServer->OnInfoReceived = [this](TObject*) {
            QMetaObject::invokeMethod(this, [this] { PhoneInfoReceived(); }, Qt::QueuedConnection);
        };
        if (PrepareAndroidServer()) PrepareAndroidServer()(*FAndroidServer);
        SWStartOnFreePort(*FAndroidServer, AndroidFirstPort, AndroidLastPort,
                          [this] { FAndroidServer->Start(QString()); });
    }
    ShowPairingText();
}

void TSyncWizardDialog::ShowPairingText() {
    AndrPan->setVisible(FSyncType == stAndroid);
    if (FSyncType == stiPhone && FiPhoneServer) {
        TagText2->setText(FiPhoneServer->Active() ? Format(GetLangStr(4222), {int(FiPhoneServer->Port())})
                                                  : GetLangStr(4254));
    } else if (FSyncType == stAndroid && FAndroidServer) {
        if (!FAndroidServer->Active()) {
            TagText2->setText(GetLangStr(4254));
            AndrLab->clear();
            return;
        }
        TagText2->setText(GetLangStr(4263));
        QStringList addresses;
        // Each address of the computer is shown with the port, as the user has to pick the one in
        // the phone's network. The computer's name stands above them.
        for (const QString& ip : FAndroidServer->GetIPList())
            addresses << ip + u':' + QString::number(FAndroidServer->Port());
        AndrLab->setText(GetComputerNameText() + u'\n' + addresses.join(QStringLiteral(", ")));
    }
}

void TSyncWizardDialog::ChangePort(const QString& Text) {
    if (!FiPhoneServer) return;
    bool ok = false;
    // Text that is not a number leaves ok false, and so do an empty text and "-1". Then, as with
    // 0, 70000 or the port already in use, the server stays untouched and only the text is
    // refreshed.
    const uint port = Text.trimmed().toUInt(&ok);
    if (ok && port > 0 && port <= 65535 && port != FiPhoneServer->Port()) {
        const quint16 old = FiPhoneServer->Port();
        // The server has to let go of the old port before it gets the new one. A phone connected
        // at that moment loses its connection.
        FiPhoneServer->Stop();
        FiPhoneServer->SetPort(quint16(port));
        try {
            FiPhoneServer->Start();
        } catch (const EVexaError& e) {
            // The new port is taken: back to the one that worked.
            FiPhoneServer->Stop();
            FiPhoneServer->SetPort(old);
            try {
                // If the old port cannot be opened again either, the server stays stopped. The
                // message still names the first error, which is the one the user caused.
                FiPhoneServer->Start();
            } catch (const EVexaError&) {
            }
            ShowMessageBox(e.Message(), GetLangStr(81), MB_OK | MB_ICONWARNING);
        }
    }
    ShowPairingText();
}

void TSyncWizardDialog::PhoneInfoReceived() {
    // Calls can queue up, and the message box below runs an event loop in which the next one may
    // come in. These tests keep it to one question at a time and to none after a phone has been
    // accepted or the wizard closed.
    if (FClosed || FPhoneQuestionOpen || !FAcceptedDevice.isEmpty()) return;
    QString name, question, uuid;
    if (FSyncType == stiPhone && FiPhoneServer) {
        name = FiPhoneServer->DeviceName();
        question = name;
        uuid = FiPhoneServer->UUID();
    } else if (FSyncType == stAndroid && FAndroidServer) {
        question = FAndroidServer->DeviceManufacturer();
        // Manufacturer "Acme" and model "X1" give "Acme X1". Without a manufacturer the name is
        // cleared below and no question is asked, even if a model is known.
        name = (question + u' ' + FAndroidServer->DeviceModel()).trimmed();
        question = name;
        uuid = FAndroidServer->DeviceUUID();
        if (FAndroidServer->DeviceManufacturer().isEmpty()) name.clear();
    }
    if (name.isEmpty()) return;
    FPhoneQuestionOpen = true;
    const int answer = ShowMessageBox(Format(GetLangStr(FSyncType == stiPhone ? 4238 : 4266), {question}),
                                      GetLangStr(4244), MB_YESNO | MB_ICONQUESTION);
    FPhoneQuestionOpen = false;
    // The wizard may have been closed while the question was open; the servers are then gone, and
    // the answer no longer matters.
    if (FClosed) return;
    if (answer == IDYES) {
        // A filled FAcceptedDevice also closes the door to further questions. Name and id are kept
        // here because the profile is filled later, on page 3.
        FAcceptedDevice = name;
        FDeviceUUID = uuid;
        if (ActivePage() == 2) GuardedNext();
        return;
    }
    UpdateBtn();
    // Declined: the phone's session ends; it may connect again.
    try {
        if (FSyncType == stiPhone && FiPhoneServer) FiPhoneServer->SyncDone();
        if (FSyncType == stAndroid && FAndroidServer) FAndroidServer->ClientDisconnect();
    } catch (const std::exception& e) {
        WizardLog(0, QStringLiteral("Pairing: ") + QString::fromUtf8(e.what()));
    }
}

// Prepares the last page each time it is entered going forward, so a name typed earlier is
// replaced. The name is the phone's, else the signed-in address, else the login, else DefaultName.
void TSyncWizardDialog::PreparePage3() {
    const TSyncType t = FSyncType;
    QString name = DefaultName();
    if (SWIn(t, {stOutlookCom, stExchange}) && !FOutlookEmail.isEmpty()) name = FOutlookEmail;
    else if (t == stGoogle && !FGoogleEmail.isEmpty()) name = FGoogleEmail;
    else if (!LoginPan->isHidden() && !LoginEd->text().isEmpty()) name = LoginEd->text();
    if (SWIn(t, {stiPhone, stAndroid}) && !FAcceptedDevice.isEmpty()) name = FAcceptedDevice;
    NameEd->setText(name);
    const bool phone = SWIn(t, {stiPhone, stAndroid});
    RunPan->setVisible(!phone);
    // A Vexa server profile starts with 3 minutes in place of the 10 set by the constructor.
    if (t == stVexaServer) RunEveryUD->setValue(3);
    const TItemTypes kinds = GetCheckedItemTypes();
    // With password entries as the only kind for Google there is no direction to choose.
    // FillWizardProfile sees the hidden panel and leaves the direction as the new profile has it.
    DirectionPan->setVisible(!(t == stGoogle && (kinds & ~ItemTypeBit(itPassEntry)) == 0));
    const QString typeName = TThreadParamList::GetSyncTypeName(t == stExchange ? stOutlookCom : t);
    QRadioButton* radios[] = {Direction1RB, Direction2RB, Direction3RB};
    // The button widths used below are right only after the layout has run, so it is forced here
    // once the dialog is on screen.
    if (isVisible() && layout()) layout()->activate();
    for (int i = 0; i < 3; ++i) {
        QString caption = t == stiPhone ? GetLangStrItem(4262, i) : GetLangStrItem(4224, i);
        if (t != stiPhone) {
            caption.replace(QLatin1StringView("%s"), typeName);
            if (i == 0 && SWIn(t, {stOutlookCom, stExchange})) {
                const qsizetype at = caption.indexOf(typeName + u' ');
                // The space after the service's name is turned into a line break, since the long
                // name would widen the caption. Just the first caption is treated this way.
                if (at >= 0) caption[at + typeName.size()] = u'\n';
            }
        }
        radios[i]->setText(SWFitCaption(caption, radios[i]->fontMetrics(), radios[i]->width()));
    }
    for (QWidget* w : {static_cast<QWidget*>(AndrAttachmCB), static_cast<QWidget*>(AndrTextPan),
                       static_cast<QWidget*>(AndrSyncLab)})
        w->setVisible(t == stAndroid);
    LocalAccPan->setVisible(SWIn(t, {stGoogle, stCalDav, stToodledo, stiCloud, stCardDav, stOwnCloud, stOutlookCom,
                                     stMSToDo, stExchange}));
}

// The new mail account, its sending server and identity, as the service's
// preset gives them; stored inside the caller's transaction.
void TSyncWizardDialog::FillWizardMailAccount(TMailAccount& Account) {
    const TSyncType t = FSyncType;
    const bool google = t == stGoogle, icloud = t == stiCloud;
    // The signed-in address serves as account name, login or display login, and identity. iCloud
    // has no browser sign-in, so its address and password come from page 0, while the others pass
    // the refresh token as their secret.
    const QString address = google ? FGoogleEmail : icloud ? LoginEd->text() : FOutlookEmail;
    const TWizardMailPreset m =
        WizardMailPreset(t, address, icloud ? PassEd->text() : FRefreshToken, FMSUseIMAP);
    Account.SetName(address);
    Account.SetInProtocol(m.InProtocol);
    Account.SetInServer(m.InServer);
    Account.SetInPort(m.InPort);
    Account.SetInSSL(m.InSSL);
    Account.SetInLogin(m.InLogin);
    Account.SetInPass(m.InPass);
    // A mail-only account may finish without page 3 having been shown. These controls then give
    // the constructor's values: check at start-up, and every 10 minutes.
    Account.SetCheckStartup(OnStartCB->isChecked());
    Account.SetCheckEvery(RunEveryUD->value());
    TMailSMTPServer* out = Account.GetOutServer();
    out->SetServer(m.OutServer);
    out->SetPort(m.OutPort);
    out->SetSSL(m.OutSSL);
    out->SetLogin(m.OutLogin);
    out->SetPass(m.OutPass);
    out->SetDisplayLogin(m.DisplayLogin);
    out->Store(true);
    Account.Store(true);
    TMailIdentity* identity = Account.GetDefIdentity();
    identity->SetEmail(address);
    identity->SetSignature(true);
    identity->SetDefRepSignIndex(0);
    identity->Store(true);
}

// The new profile's settings from the pages the wizard showed.
void TSyncWizardDialog::FillWizardProfile(TThreadParam& Profile, TItemTypes Kinds) {
    const TSyncType t = FSyncType;
    const bool phone = SWIn(t, {stiPhone, stAndroid});
    TThreadParam* p = &Profile;
    // stExchange lives on as stOutlookCom in the stored profile; the difference matters for the
    // sign-in, the mail preset and the notes box of the wizard.
    p->SetSyncType(t == stExchange ? stOutlookCom : t);
    p->SetName(NameEd->text());
    if (!URLPan->isHidden()) p->SetURL(URLEd->text());
    if (SWIn(t, {stOutlookCom, stExchange})) p->SetLogin(FOutlookEmail);
    else if (t == stGoogle) p->SetLogin(FGoogleEmail);
    else if (!LoginPan->isHidden()) p->SetLogin(LoginEd->text());
    if (!PassPan->isHidden()) p->SetPassword(PassEd->text());
    if (t == stOutlook) {
        QString store = OutlFileCB->currentText();
        if (const qsizetype note = store.indexOf(QLatin1StringView(" (")); note >= 0) store.truncate(note);
        // For Outlook the two general fields take another meaning: the URL holds the store or data
        // file, and the login holds the MAPI profile.
        p->SetURL(store);
        p->SetLogin(FOutlProfileName);
    }
    p->SetItemTypes(Kinds);
    if (phone) {
        // A phone profile has no schedule page, so it gets the start-up run and no interval. The
        // others combine their ticked boxes as flags, and 0 minutes means no repeated run.
        p->SetRun(trOnStart);
    } else {
        p->SetRun(TThreadRuns((OnStartCB->isChecked() ? trOnStart : 0) | (OnExitCB->isChecked() ? trOnExit : 0)));
        p->SetRunEvery(RunEveryUD->value());
    }
    if (!DirectionPan->isHidden()) p->SetDirection(TSyncDirection(GetDirection()));
    p->SetDeleteItems(DeleteItemsCB->isChecked());
    TThreadParamLines& params = p->Params();
    auto put = [&params](QLatin1StringView Key, const QString& Value) { params.SetValue(Key, Value); };
    if (!TasksParamPan->isHidden()) {
        // The bounds also catch a box without a selection: index -1 becomes 0 and gives 30 days,
        // index 5 gives 9125.
        put(SyncParamKey::DateRangeFrom, QString::number(SWDateFromDays[qBound(0, DateRangeFromCB->currentIndex(), 5)]));
        put(SyncParamKey::DateRangeTo, QString::number(SWDateToDays[qBound(0, DateRangeToCB->currentIndex(), 3)]));
    }
    if (SWIn(t, {stGoogle, stOutlookCom, stExchange, stMSToDo, stToodledo})) {
        put(SyncParamKey::AccessToken, FToken);
        put(SyncParamKey::RefreshToken, FRefreshToken);
    }
    if (t == stGoogle) {
        put(QLatin1StringView("RootFolder"), QStringLiteral("VexaPlanner"));
        put(QLatin1StringView("SyncNoteTrees"), QStringLiteral("1"));
    }
    if (SWIn(t, {stGoogle, stiPhone, stAndroid})) put(SyncParamKey::MasterPass, MasterPassEd->text());
    if (t == stGoogle) put(SyncParamKey::SelectedCalendars, FGoogleCalSelected);
    if (t == stiPhone) put(SyncParamKey::CreateCal, QStringLiteral("1"));
    // The port found or chosen while pairing is stored, because the phone has learned it and the
    // profile's own server must answer there.
    if (t == stiPhone && FiPhoneServer) put(SyncParamKey::Port, QString::number(FiPhoneServer->Port()));
    if (t == stAndroid && FAndroidServer) put(SyncParamKey::Port, QString::number(FAndroidServer->Port()));
    if (phone) put(QLatin1StringView("DeviceID"), FDeviceUUID);
    if (t == stAndroid) put(SyncParamKey::SyncAttachm, AndrAttachmCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (t == stVexaServer) {
        put(SyncParamKey::Login, VexaLoginEd->text());
        put(SyncParamKey::Password, VexaPassEd->text());
        put(SyncParamKey::DataPassword, VexaDataPassEd->text());
    }
    // Written as "0" when the local account box is shown and ticked, else as "1". An iPhone has no
    // such box, so it gets "1"; an Outlook or Android profile gets no entry at all.
    if (!LocalAccPan->isHidden() || t == stiPhone)
        put(SyncParamKey::SyncCalendars, LocalAccCB->isChecked() && !LocalAccPan->isHidden() ? QStringLiteral("0")
                                                                                             : QStringLiteral("1"));
    if (t == stGoogle && LocalAccCB->isChecked()) put(QLatin1StringView("SyncLocalAcc"), QStringLiteral("1"));
    // An entry is made just for a real calendar, one whose id is above 0. Rows without an id leave
    // the profile without the key.
    if (SWIn(t, {stOutlook, stAndroid}) && CalendarsCB->currentIndex() >= 0 &&
        CalendarsCB->currentData().toLongLong() > 0)
        put(SyncParamKey::idCalendar, QString::number(CalendarsCB->currentData().toLongLong()));
    // Comes last, so the hook sees the finished profile and can override any value above.
    if (BeforeProfileStore()) BeforeProfileStore()(*p);
}

// The phone meets the new profile's own server from now on.
void TSyncWizardDialog::ReconnectWizardPhone() {
    try {
        if (FiPhoneServer) FiPhoneServer->ClientReconnect();
        if (FAndroidServer) FAndroidServer->ClientReconnect();
        // Closing stops the server, which would drop the command still
        // on its way: give the phone a moment to take it and hang up.
        QElapsedTimer waited;
        waited.start();
        // Waits until the phone has hung up, at most PhoneReconnectWaitMs. The events must be
        // processed meanwhile, or the connection in this thread could neither send the command nor
        // notice the end.
        while (waited.elapsed() < PhoneReconnectWaitMs &&
               ((FiPhoneServer && FiPhoneServer->ClientConnected()) ||
                (FAndroidServer && FAndroidServer->ClientConnected())))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } catch (const std::exception& e) {
        // The profile is already stored at this point, so a failure here is logged and does not
        // undo the setup.
        WizardLog(0, QStringLiteral("Reconnect: ") + QString::fromUtf8(e.what()));
    }
}

void TSyncWizardDialog::FinishWizard() {
    TDatabase* db = MainDatabase();
    // The exception reaches the user through GuardedNext, and the wizard stays open.
    if (!db) throw EVexaError(QStringLiteral("No database is open."));
    const TItemTypes kinds = GetCheckedItemTypes();
    const bool phone = SWIn(FSyncType, {stiPhone, stAndroid});
    const bool mail = MailCB->isChecked() && !MailCB->isHidden();
    qint32 id = 0;
    std::unique_ptr<TMailAccountList> accounts;
    TMailAccount* account = nullptr;
    std::unique_ptr<TThreadParamList> profiles;
    // The mail account, its identity and server and the profile go in
    // together or not at all, so Finish can be pressed again after a failure.
    QString heldPassword;
    std::vector<std::pair<QString, QString>> heldParams;
    TWriteTransaction tr(*db);
    try {
    if (mail) {
        accounts = std::make_unique<TMailAccountList>(*db);
        account = accounts->AddNew();
        FillWizardMailAccount(*account);
    }
    // A mail-only account makes no profile; id then stays 0, and no first run is started.
    if (kinds != 0) {
        profiles = std::make_unique<TThreadParamList>(*db);
        TThreadParamList& list = *profiles;
        TThreadParam* p = list.AddNew();
        FillWizardProfile(*p, kinds);
        // The secrets are held back from the row: they are filed only once
        // the row is committed, so a refused or rolled-back store leaves
        // none of them behind in the secret store.
        heldPassword = p->Password();
        // Each secret is copied with its key and blanked in the profile before the row is written.
        // Empty ones are skipped, so heldParams lists just what has to be put back.
        for (const QString& key : SyncProfileSecretKeys()) {
            const QString value = p->Params().Values(key);
            if (value.isEmpty()) continue;
            heldParams.emplace_back(key, value);
            p->Params().SetValue(key, QString());
        }
        p->SetPassword(QString());
        p->Store(true);
        id = p->idThreadParam();
    }
    tr.Commit();
    } catch (...) {
        tr.Rollback();
        // The rows are gone; so go the passwords filed for them.
        if (account) {
            // The cleanup has its own handler so that a second failure is logged and the first one
            // is still the error passed on. Ids above 0 show that the row had been stored and may
            // have a secret filed.
            try {
                if (account->GetidAccount() > 0) accounts->ForgetAccountSecret(account->GetidAccount());
                const qint64 server = account->GetOutServer()->GetidServer();
                if (server > 0) TMailSMTPServerList(*db).ForgetServer(server);
            } catch (...) {
                LogCurrentException();
            }
        }
        throw;
    }
    // Runs after the commit and only if there is something to file, so a profile without secrets
    // is written once. Store(false) updates the row made above.
    if (profiles && id != 0 && (!heldPassword.isEmpty() || !heldParams.empty())) {
        TThreadParam* p = profiles->FindParam(id);
        try {
            p->SetPassword(heldPassword);
            for (const auto& [key, value] : heldParams) p->Params().SetValue(key, value);
            p->Store(false);
        } catch (...) {
            // Without its secrets the profile is not made: only its own row
            // goes (nothing it names is its own yet).
            try {
                for (const char* key : {"idCalendar", "CategoryID", "TreeID"})
                    p->Params().SetValue(QString::fromLatin1(key), QString());
                profiles->DeleteParam(id);
            } catch (...) {
                LogCurrentException();
            }
            throw;
        }
    }
    if (account && SyncNowCB->isChecked()) StartMailThread(*account, mtmRetrieve, false);
    // The phone meets the new profile's own server from now on.
    if (phone && SyncNowCB->isChecked()) ReconnectWizardPhone();
    // Leaves the id for CloseWizard, which starts the run; it must therefore be set before accept.
    // A phone profile is started even with the box unticked, since its server has to be there for
    // the phone.
    if (id != 0 && (SyncNowCB->isChecked() || phone)) FidThreadParam = id;
    // The launcher's tasks follow the accounts (a sending account adds the
    // new-message task); a failure there costs nothing else.
    try {
        if (RefreshJumpList()) RefreshJumpList()();
    } catch (const std::exception& e) {
        WizardLog(0, QStringLiteral("Launcher entry: ") + QString::fromUtf8(e.what()));
    }
    // Leads through done into CloseWizard, so the ports are released and the first run begins
    // before exec returns.
    accept();
}

// Releases what the wizard holds and then starts the first run. It is called from done and from
// the destructor, and FClosed makes the second call return at once. FClosed is set first so that a
// phone question still open finds it on return.
void TSyncWizardDialog::CloseWizard() {
    if (FClosed) return;
    FClosed = true;
    ServerTimer->stop();
    if (LServer) LServer->Stop();
    LServer.reset();
    // The pairing servers go before the profile's run needs their ports.
    if (FiPhoneServer) FiPhoneServer->Stop();
    FiPhoneServer.reset();
    if (FAndroidServer) FAndroidServer->Stop();
    FAndroidServer.reset();
    // The combo's rows point at the calendars.
    CalendarsCB->clear();
    FCalendars.reset();
    FOutlProfiles.clear();
    if (FSyncType == stGoogle) {
        // A redirect through a scheme of its own was registered for the sign-in and is removed
        // again. A plain http redirect goes to the listener and has nothing to remove.
        const QString scheme = QUrl(GoogleRedirectURI()).scheme();
        if (!scheme.isEmpty() && scheme != QLatin1StringView("http")) UnregisterAuthProtocol(scheme);
    }
    // Last on purpose, when listener and pairing servers are gone. The id is 0 after Cancel, or
    // when no run was asked for, and nothing is started.
    if (FidThreadParam != 0 && StartFirstRun()) StartFirstRun()(FidThreadParam);
}

// accept and reject both end here, so every way of closing the dialog by button, Escape or window
// frame cleans up before exec returns.
void TSyncWizardDialog::done(int Result) {
    CloseWizard();
    QDialog::done(Result);
}

// Shows the wizard and waits for it. True means that FinishWizard went through to the end; false
// means it was cancelled, including a cancel after failed attempts to finish.
bool ShowSyncWizard(int SyncType, int OnlyType) {
    TSyncWizardDialog wizard(QApplication::activeWindow(), SyncType, OnlyType);
    return wizard.exec() == QDialog::Accepted;
}
