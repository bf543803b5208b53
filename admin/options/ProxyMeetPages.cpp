/*
 * Builds the proxy page and the Google Meet page of the options dialog, both served by one handler
 * object per dialog. The proxy page copies the settings into its controls on fill and back on
 * store, and its click handlers chain from the main switch down to the login panel. The Meet page
 * works on the dialog's own copy of the account. For a call into the calendar module that copy is
 * put in the place of the program's account, whose values return afterwards.
 */
#include "admin/options/ProxyMeetPages.h"

#include "admin/options/OptionsDlg.h"
#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/TasksForm.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The user-interface boundary of the page's calls into the calendar
// module: an error is logged and shown.
template <class F> void PMGuarded(QWidget* Owner, const F& Work) {
    // An exception must not leave a slot into Qt's event delivery, so the handlers that call the
    // calendar module run inside this.
    try {
        Work();
    } catch (const std::exception& e) {
        LogCurrentException();
        ShowMessageBoxOwned(Owner, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

} // namespace

TGoogleMeetAccountRef OptionsGoogleMeetAccount() {
    static QString token;
    static QString email;
    // The result refers to the strings rather than copying them, so assigning through it changes
    // the program's account. Without a main window the two statics stand in and keep their values
    // between calls.
    if (IMainWindow* main = ShellMainWindow()) return {main->GoogleMeetRefreshToken(), main->GoogleMeetEMail()};
    return {token, email};
}

// The dialog owns the object as its parent, and the name set here is the one ProxyMeetPagesOf
// searches for.
TProxyMeetPages::TProxyMeetPages(TOptionsDialog& Dialog) : QObject(&Dialog), FDialog(Dialog) {
    setObjectName(QStringLiteral("ProxyMeetPagesHandlers"));
}

// ---- Proxy ---------------------------------------------------------------------

void TProxyMeetPages::BuildProxyPage(TOptionsPage& Page) {
    ProxyCB = Page.AddCheck(QStringLiteral("ProxyCB"), 1577);
    ProxyGB = new QGroupBox(&Page);
    ProxyGB->setObjectName(QStringLiteral("ProxyGB"));
    auto* group = new QVBoxLayout(ProxyGB);
    const auto edit = [this, group](const char* Name, QWidget* Parent, QLayout* Layout) {
        auto* e = new QLineEdit(Parent);
        e->setObjectName(QString::fromLatin1(Name));
        Layout->addWidget(e);
        // textEdited fires on typing but not on setText, so filling the fields doesn't come
        // through here.
        connect(e, &QLineEdit::textEdited, this, [this] { FDialog.UpdateButtons(); });
        return e;
    };
    ProxyHostEd = edit("ProxyHostEd", ProxyGB, group);
    ProxyPortEd = edit("ProxyPortEd", ProxyGB, group);
    ProxyTypeCB = new QComboBox(ProxyGB);
    ProxyTypeCB->setObjectName(QStringLiteral("ProxyTypeCB"));
    // The order matters: the stored type is the index plus one, and ProxySOCKS4 compares the text.
    ProxyTypeCB->addItems({QStringLiteral("HTTP/HTTPS"), QStringLiteral("SOCKS4"), QStringLiteral("SOCKS5")});
    group->addWidget(ProxyTypeCB);
    ProxyAuthCB = new QCheckBox(ProxyGB);
    ProxyAuthCB->setObjectName(QStringLiteral("ProxyAuthCB"));
    SetTag(ProxyAuthCB, -1578);
    group->addWidget(ProxyAuthCB);
    Panel5 = new QWidget(ProxyGB);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* login = new QVBoxLayout(Panel5);
    login->setContentsMargins(0, 0, 0, 0);
    ProxyUserNameEd = edit("ProxyUserNameEd", Panel5, login);
    ProxyPassEd = edit("ProxyPassEd", Panel5, login);
    ProxyPassEd->setEchoMode(QLineEdit::Password);
    group->addWidget(Panel5);
    Page.AddRow(ProxyGB);

    // clicked isn't sent for setChecked, which is why the fill calls ProxyCBClick itself at its
    // end.
    connect(ProxyCB, &QCheckBox::clicked, this, [this] { ProxyCBClick(); });
    connect(ProxyTypeCB, &QComboBox::currentIndexChanged, this, [this] { ProxyTypeCBChange(); });
    connect(ProxyAuthCB, &QCheckBox::clicked, this, [this] { ProxyAuthCBClick(); });

    Page.OnFill([this] {
        const int type = UIValues::Proxy::Type;
        ProxyCB->setChecked(type > 0);
        // Type 3 selects index 2, SOCKS5; with 0 or -1 the proxy is off and the clamp gives index
        // 0.
        ProxyTypeCB->setCurrentIndex(std::clamp(type - 1, 0, 2));
        ProxyHostEd->setText(UIValues::Proxy::Host.Get());
        ProxyPortEd->setText(QString::number(UIValues::Proxy::Port.Get()));
        ProxyUserNameEd->setText(UIValues::Proxy::Username.Get());
        ProxyPassEd->setText(UIValues::Proxy::Password.Get());
        // The tick is derived, as the page stores no value for it: it needs both a user name and a
        // password.
        ProxyAuthCB->setChecked(!ProxyUserNameEd->text().isEmpty() && !ProxyPassEd->text().isEmpty());
        ProxyCBClick();
    });
    Page.OnStore([this] {
        // Off stays as it was when it already was off (the default -1 included).
        if (ProxyCB->isChecked())
            UIValues::Proxy::Type = ProxyTypeCB->currentIndex() + 1;
        else if (UIValues::Proxy::Type > 0)
            UIValues::Proxy::Type = 0;
        UIValues::Proxy::Host = ProxyHostEd->text();
        // An empty field or text that is no number stores port 0.
        UIValues::Proxy::Port = ProxyPortEd->text().trimmed().toInt();
        // The password row lives in the secret store, never in the settings file.
        UIValues::Proxy::Username = ProxyAuthCB->isChecked() ? ProxyUserNameEd->text() : QString();
        // The tick alone decides, not the type, so a login is kept while SOCKS4 is selected and
        // its fields are disabled.
        UIValues::Proxy::Password = ProxyAuthCB->isChecked() ? ProxyPassEd->text() : QString();
    });
}

bool TProxyMeetPages::ProxySOCKS4() const {
    return ProxyTypeCB->currentText() == QLatin1String("SOCKS4");
}

// The main switch sets the whole group first, then the type and login handlers narrow it; the
// reverse order could re-enable a login box that SOCKS4 has turned off.
void TProxyMeetPages::ProxyCBClick() {
    const bool on = ProxyCB->isChecked();
    for (QWidget* child : ProxyGB->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) EnableControls(child, on, 1);
    ProxyTypeCBChange();
}

void TProxyMeetPages::ProxyTypeCBChange() {
    // SOCKS4 knows no password login.
    ProxyAuthCB->setEnabled(ProxyCB->isChecked() && !ProxySOCKS4());
    ProxyAuthCBClick();
}

void TProxyMeetPages::ProxyAuthCBClick() {
    // With the proxy on, SOCKS5 and the login ticked, the panel is enabled; a change to SOCKS4
    // disables it but leaves the tick, so changing back restores it.
    EnableControls(Panel5, ProxyCB->isChecked() && ProxyAuthCB->isChecked() && !ProxySOCKS4(), 1);
    FDialog.UpdateButtons();
}

// ---- Google Meet ---------------------------------------------------------------

void TProxyMeetPages::BuildGoogleMeetPage(TOptionsPage& Page) {
    GoogleMeetingLbl = new QLabel(&Page);
    GoogleMeetingLbl->setObjectName(QStringLiteral("GoogleMeetingLbl"));
    GoogleMeetingLbl->setWordWrap(true);
    Page.AddRow(GoogleMeetingLbl);
    GoogleMeeting2Lbl = new QLabel(&Page);
    GoogleMeeting2Lbl->setObjectName(QStringLiteral("GoogleMeeting2Lbl"));
    GoogleMeeting2Lbl->setWordWrap(true);
    SetTag(GoogleMeeting2Lbl, -964);
    Page.AddRow(GoogleMeeting2Lbl);
    auto* buttons = new QWidget(&Page);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    GoogleMeetingAuthBtn = new QPushButton(buttons);
    GoogleMeetingAuthBtn->setObjectName(QStringLiteral("GoogleMeetingAuthBtn"));
    GoogleMeetingUnauthBtn = new QPushButton(buttons);
    GoogleMeetingUnauthBtn->setObjectName(QStringLiteral("GoogleMeetingUnauthBtn"));
    SetTag(GoogleMeetingUnauthBtn, -963);
    row->addWidget(GoogleMeetingAuthBtn);
    row->addWidget(GoogleMeetingUnauthBtn);
    row->addStretch(1);
    Page.AddRow(buttons);
    connect(GoogleMeetingAuthBtn, &QPushButton::clicked, this,
            [this] { PMGuarded(&FDialog, [this] { GoogleMeetingAuthBtnClick(); }); });
    connect(GoogleMeetingUnauthBtn, &QPushButton::clicked, this, [this] { GoogleMeetingUnauthBtnClick(); });

    Page.OnFill([this] {
        // The program holds the account while the database is open.
        const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
        FDialog.FGoogleMeetEMail = account.EMail;
        FDialog.FGoogleMeetToken = account.RefreshToken;
        // Each fill loads the account afresh, so its validity check is due again.
        FMeetChecked = false;
        UpdateGoogleMeetState();
    });
    // The validity check asks Google, so it waits until the user opens the page.
    TOptionsPage* page = &Page;
    connect(FDialog.PageControl1, &QStackedWidget::currentChanged, this, [this, page] {
        if (FDialog.PageControl1->currentWidget() == page) PMGuarded(&FDialog, [this] { CheckGoogleMeetToken(); });
    });
}

// Runs Hook with the dialog's account in place of the program's. If the program holds A and the
// dialog B, and the hook sets C, the dialog ends with C and the program with A again. When the
// hook throws, both keep what they had before.
template <class F> bool TProxyMeetPages::OnDialogAccount(const F& Hook) {
    const TGoogleMeetAccountRef account = OptionsGoogleMeetAccount();
    // These have to be real copies, since account only refers to the program's strings, which are
    // overwritten next.
    const QString keptToken = account.RefreshToken;
    const QString keptEMail = account.EMail;
    account.RefreshToken = FDialog.FGoogleMeetToken;
    account.EMail = FDialog.FGoogleMeetEMail;
    bool result = false;
    try {
        result = Hook();
    } catch (...) {
        account.RefreshToken = keptToken;
        account.EMail = keptEMail;
        throw;
    }
    // The hook's results are taken out before the program's values return; the other way round the
    // dialog would receive the program's account.
    FDialog.FGoogleMeetToken = account.RefreshToken;
    FDialog.FGoogleMeetEMail = account.EMail;
    account.RefreshToken = keptToken;
    account.EMail = keptEMail;
    return result;
}

void TProxyMeetPages::UpdateGoogleMeetState() {
    const bool authorised = !FDialog.FGoogleMeetToken.isEmpty() && !FDialog.FGoogleMeetEMail.isEmpty();
    if (authorised)
        GoogleMeetingLbl->setText(GetLangStr(961).replace(QLatin1String("%s"), FDialog.FGoogleMeetEMail));
    else
        GoogleMeetingLbl->setText(GetLangStr(962));
    GoogleMeeting2Lbl->setVisible(authorised);
    GoogleMeetingAuthBtn->setText(GetLangStr(authorised ? 1363 : 999));
    GoogleMeetingUnauthBtn->setEnabled(authorised);
    // The sign-in keeps its account in the open database's settings.
    GoogleMeetingAuthBtn->setEnabled(FDialog.DB() != nullptr);
}

void TProxyMeetPages::GoogleMeetingAuthBtnClick() {
    TDatabase* db = FDialog.DB();
    auto& authorize = TasksFormParts().GoogleMeetAuthorize;
    if (!db || !authorize) return;
    // If the hook throws, the lines below don't run and the dialog's account stays as it was; the
    // guard around the click shows the error.
    const bool granted = OnDialogAccount([&] { return authorize(*db); });
    // Giving up drops an earlier authorisation as well.
    if (!granted || FDialog.FGoogleMeetToken.isEmpty()) {
        FDialog.FGoogleMeetToken.clear();
        FDialog.FGoogleMeetEMail.clear();
    }
    // The account has just come from a sign-in or is empty, so opening the page needs no further
    // check.
    FMeetChecked = true;
    UpdateGoogleMeetState();
    FDialog.ApplyBtn->setEnabled(true);
}

// Clears the dialog's copy only; the program's account isn't touched here.
void TProxyMeetPages::GoogleMeetingUnauthBtnClick() {
    FDialog.FGoogleMeetToken.clear();
    FDialog.FGoogleMeetEMail.clear();
    UpdateGoogleMeetState();
    FDialog.ApplyBtn->setEnabled(true);
}

void TProxyMeetPages::CheckGoogleMeetToken() {
    if (FMeetChecked) return;
    // Set before the work, so an error from the check isn't raised again at each visit to the
    // page; the next fill resets it.
    FMeetChecked = true;
    TDatabase* db = FDialog.DB();
    auto& check = TasksFormParts().CheckGoogleMeetToken;
    // Offline the check could only fail, and a failed check forgets the account.
    if (!db || !check || FDialog.FGoogleMeetToken.isEmpty() || OfflineMode) return;
    if (!OnDialogAccount([&] { return check(*db); })) {
        FDialog.FGoogleMeetToken.clear();
        FDialog.FGoogleMeetEMail.clear();
    }
    UpdateGoogleMeetState();
}

void BuildProxyPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    // The two pages can be built in either order: the first creates the handler and the second
    // finds it.
    TProxyMeetPages* pages = ProxyMeetPagesOf(Dialog);
    if (!pages) pages = new TProxyMeetPages(Dialog);
    pages->BuildProxyPage(Page);
}

void BuildGoogleMeetPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    TProxyMeetPages* pages = ProxyMeetPagesOf(Dialog);
    if (!pages) pages = new TProxyMeetPages(Dialog);
    pages->BuildGoogleMeetPage(Page);
}

// Gives null until one of the two pages has been built.
TProxyMeetPages* ProxyMeetPagesOf(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TProxyMeetPages*>(QStringLiteral("ProxyMeetPagesHandlers"), Qt::FindDirectChildrenOnly);
}
