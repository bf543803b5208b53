#include "sync/forms/accounts/GoogleCalDlg.h"

#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/InputCode.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <thread>

namespace {

constexpr int CalendarRole = Qt::UserRole + 1; // the calendar id; groups have none

bool GCHasKind(TItemTypes Types, TItemType Kind) {
    return (Types & ItemTypeBit(Kind)) != 0;
}

// What the worker hands back.
struct TCalendarLoad {
    std::vector<TGoogleCalInfo> Calendars;
    QString AccessToken;
    QString RefreshToken;
    QString Error;
};

// The program's proxy, read on the user-interface thread.
struct TCalendarProxy {
    QString Host;
    int Port = 0;
    QString Username;
    QString Password;
    int Type = 0;
    static TCalendarProxy Current() {
        namespace Px = UIValues::Proxy;
        return {Px::Host.Get(), Px::Port.Get(), Px::Username.Get(), Px::Password.Get(), Px::Type.Get()};
    }
};

TCalendarLoad LoadGoogleCalendars(const QString& AccessToken, const QString& RefreshToken,
                                  const TCalendarProxy& Proxy) {
    TCalendarLoad result;
    try {
        TGCalendars client;
        client.SetProxyServer(Proxy.Host);
        client.SetProxyPort(quint16(Proxy.Port > 0 && Proxy.Port <= 65535 ? Proxy.Port : 0));
        client.SetProxyUsername(Proxy.Username);
        client.SetProxyPassword(Proxy.Password);
        client.SetProxyType(TProxyType(Proxy.Type));
        client.ClientID = Settings::CloudApps::GoogleClientID.Get().trimmed();
        client.ClientSecret = Settings::CloudApps::GoogleClientSecret.Get().trimmed();
        client.SetAccessToken(AccessToken);
        client.SetRefreshToken(RefreshToken);
        client.OnTokenError = [](const void*) { throw EGoogleTokenError(); };
        client.LoadCalendars(QString(), marNoRestrictions);
        for (int i = 0; i < client.CalendarCount(); ++i) {
            const GoogleCalendar::TGCalendar* calendar = client.GetCalendar(i);
            result.Calendars.push_back({calendar->ID(), calendar->Name(), int(calendar->AccessRole()),
                                        calendar->IsPrimary()});
        }
        result.AccessToken = client.AccessToken();
        result.RefreshToken = client.RefreshToken();
    } catch (const EVexaError& e) {
        result.Error = e.Message();
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace

TGoogleCalDialog::TGoogleCalDialog(const QString& AccessToken, const QString& RefreshToken,
                                   const QStringList& Selected, QWidget* Parent)
    : QDialog(Parent), FAccessToken(AccessToken), FRefreshToken(RefreshToken), FSelected(Selected) {
    setObjectName(QStringLiteral("GoogleCalDialog"));
    setWindowTitle(GetLangStr(3910));
    resize(314, 368);
    auto* layout = new QVBoxLayout(this);
    CalendarsVT = new QTreeWidget(this);
    CalendarsVT->setObjectName(QStringLiteral("CalendarsVT"));
    CalendarsVT->setHeaderHidden(true);
    CalendarsVT->setColumnCount(1);
    layout->addWidget(CalendarsVT, 1);
    ErrorLbl = new QLabel(this);
    ErrorLbl->setObjectName(QStringLiteral("ErrorLbl"));
    ErrorLbl->setWordWrap(true);
    ErrorLbl->hide();
    layout->addWidget(ErrorLbl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(GetLangStr(11), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CalendarsVT, &QTreeWidget::itemChanged, this, [this] { CheckChanged(); });
}

TGoogleCalDialog::~TGoogleCalDialog() = default;

void TGoogleCalDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FLoaded) return;
    FLoaded = true;
    // Drawn first, then loaded.
    QTimer::singleShot(0, this, [this] { LoadCalendars(); });
}

void TGoogleCalDialog::LoadCalendars() {
    ErrorLbl->hide();
    ShowStatus(GetLangStr(6664), 0, false);
    TCalendarLoad load;
    std::atomic<bool> done{false};
    QEventLoop wait;
    const TCalendarProxy proxy = TCalendarProxy::Current();
    std::thread worker([&] {
        load = LoadGoogleCalendars(FAccessToken, FRefreshToken, proxy);
        done = true;
        QMetaObject::invokeMethod(&wait, "quit", Qt::QueuedConnection);
    });
    if (!done) wait.exec();
    worker.join();
    HideStatus();
    if (!load.AccessToken.isEmpty()) FAccessToken = load.AccessToken;
    if (!load.RefreshToken.isEmpty()) FRefreshToken = load.RefreshToken;
    FillTree(load.Calendars);
    if (!load.Error.isEmpty() || load.Calendars.empty()) {
        LogDiagnosticLine(QStringLiteral("Google"),
                          QStringLiteral("calendar list: %1").arg(load.Error.isEmpty() ? QStringLiteral("empty") : load.Error));
        ErrorLbl->setText(load.Error.isEmpty() ? GetLangStr(4329) : load.Error);
        ErrorLbl->show();
    }
}

void TGoogleCalDialog::FillTree(const std::vector<TGoogleCalInfo>& Calendars) {
    FCalendars = Calendars;
    FLoading = true;
    CalendarsVT->setUpdatesEnabled(false);
    CalendarsVT->clear();
    const QString birthdays = QString::fromLatin1(GoogleBirthdaysCalendarID);
    auto addGroup = [&](int Text) {
        auto* group = new QTreeWidgetItem(CalendarsVT);
        group->setText(0, GetLangStr(Text));
        group->setFlags(Qt::ItemIsEnabled);
        return group;
    };
    auto addCalendar = [&](QTreeWidgetItem* Group, const TGoogleCalInfo& Calendar, bool Checked) {
        auto* node = new QTreeWidgetItem(Group);
        QString text = Calendar.ID == birthdays ? GetLangStr(3915) : Calendar.Name;
        if (Calendar.AccessRole == marFreeBusyReader || Calendar.AccessRole == marReader)
            text += QStringLiteral(" (") + GetLangStr(3456) + u')';
        else if (Calendar.Primary)
            text += QStringLiteral(" (") + GetLangStr(3914) + u')';
        node->setText(0, text);
        node->setData(0, CalendarRole, Calendar.ID);
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
    };
    QTreeWidgetItem* owned = addGroup(3912);
    for (const TGoogleCalInfo& calendar : Calendars) {
        if (calendar.AccessRole != marOwner && calendar.ID != birthdays) continue;
        addCalendar(owned, calendar,
                    (FSelected.isEmpty() && calendar.ID != birthdays) || FSelected.contains(calendar.ID));
    }
    QTreeWidgetItem* others = addGroup(3913);
    for (const TGoogleCalInfo& calendar : Calendars) {
        if (calendar.AccessRole == marOwner || calendar.ID == birthdays) continue;
        addCalendar(others, calendar, FSelected.isEmpty() || FSelected.contains(calendar.ID));
    }
    CalendarsVT->expandAll();
    CalendarsVT->setUpdatesEnabled(true);
    FLoading = false;
    CheckChanged();
}

void TGoogleCalDialog::CheckChanged() {
    if (FLoading) return;
    FSelected.clear();
    for (int g = 0; g < CalendarsVT->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = CalendarsVT->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->checkState(0) == Qt::Checked)
                FSelected << group->child(i)->data(0, CalendarRole).toString();
    }
    OKBtn->setEnabled(!FSelected.isEmpty());
}

bool ShowGoogleCalDialog(TItemTypes ItemTypes, QString& AccessToken, QString& RefreshToken, QString& Selected) {
    if (AccessToken.isEmpty()) {
        const QString url = GoogleAuthURL(GCHasKind(ItemTypes, itTask), GCHasKind(ItemTypes, itToDo),
                                          GCHasKind(ItemTypes, itNote) || GCHasKind(ItemTypes, itPassEntry),
                                          GCHasKind(ItemTypes, itContact), false);
        const QString code = GoogleBrowserAuthCode(url);
        if (code.isEmpty()) return false;
        ShowStatus(GetLangStr(6664), 0, false);
        QString access, refresh;
        if (!GoogleGetTokens(code, access, refresh)) {
            HideStatus();
            return false;
        }
        AccessToken = access;
        // Google leaves the refresh token out for a client it knows.
        if (!refresh.isEmpty()) RefreshToken = refresh;
        if (!LastGoogleTokenScope.isEmpty() && !GoogleScopeSufficient(LastGoogleTokenScope, ItemTypes)) {
            ShowMessageBox(GetLangStr(4320), GetLangStr(80), MB_OK | MB_ICONERROR);
            HideStatus();
            return false;
        }
        HideStatus();
    }
    TGoogleCalDialog dialog(AccessToken, RefreshToken,
                            Selected.isEmpty() ? QStringList() : Selected.split(u',', Qt::SkipEmptyParts));
    const bool ok = dialog.exec() == QDialog::Accepted;
    AccessToken = dialog.AccessToken();
    RefreshToken = dialog.RefreshToken();
    if (ok) Selected = dialog.Selected().join(u',');
    return ok;
}
