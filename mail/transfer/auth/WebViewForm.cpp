/*
 * Signs the user in through the browser and collects the code in FCode. Text reaches HandleText in
 * three ways: from the edit field, from a loopback listener started when the address redirects to
 * one, and from a hand-off by a second start. CheckForCode looks there for a code and compares a
 * state it finds with the one taken from the address; the first code accepted closes the dialog
 * with OK. Callers run exec and read FCode only after acceptance, as OldQueryCode does for the
 * Graph client.
 */
#include "mail/transfer/auth/WebViewForm.h"

#include "core/settings/HandOff.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "mail/transfer/auth/AuthRedirectListener.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int WebViewTextCaption = 2661;
constexpr int WebViewTextAnswerPage = 3917;
constexpr int WebViewTextPasteHint = 4280;
constexpr int WebViewTextOpenAgain = 4281;

QString WebViewYahooHost() {
    return QUrl(Settings::CloudApps::YahooAuthURL.Get()).host();
}

} // namespace

TWebViewForm::TWebViewForm(TWebViewVariant Variant, const QString& URL, QWidget* Parent)
    : QDialog(Parent), FURL(URL), FVariant(Variant) {
    setObjectName(QStringLiteral("WebViewForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    switch (Variant) {
    case wvGraph:
        setWindowTitle(QStringLiteral("Sign in to Continue"));
        break;
    case wvWebView2:
        setWindowTitle(GetLangStr(WebViewTextCaption));
        break;
    case wvOneDrive:
    case wvToodledo:
        break;
    }
    FExpectedState = OAuthQueryValue(URL, QStringLiteral("state"));

    auto* layout = new QVBoxLayout(this);
    FInfoLabel = new QLabel(GetLangStr(WebViewTextPasteHint), this);
    FInfoLabel->setWordWrap(true);
    layout->addWidget(FInfoLabel);
    FLinkLabel = new QLabel(this);
    FLinkLabel->setObjectName(QStringLiteral("LinkLabel"));
    FLinkLabel->setWordWrap(true);
    FLinkLabel->setTextFormat(Qt::PlainText);
    FLinkLabel->setText(URL);
    FLinkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(FLinkLabel);
    FCodeEdit = new QLineEdit(this);
    FCodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    layout->addWidget(FCodeEdit);
    auto* buttons = new QHBoxLayout;
    FOpenButton = new QPushButton(GetLangStr(WebViewTextOpenAgain), this);
    FContinueButton = new QPushButton(QStringLiteral("OK"), this);
    FContinueButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(FOpenButton);
    buttons->addStretch();
    buttons->addWidget(FContinueButton);
    buttons->addWidget(FCancelButton);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(FOpenButton, &QPushButton::clicked, this, [this] { OpenInBrowser(); });
    connect(FContinueButton, &QPushButton::clicked, this, [this] { HandleText(FCodeEdit->text(), true); });
    connect(FCodeEdit, &QLineEdit::returnPressed, this, [this] { HandleText(FCodeEdit->text(), true); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The host must not be empty, as the test would then match every https address.
    if (Variant == wvGraph && URL.contains(QStringLiteral("https://") + WebViewYahooHost()) &&
        !WebViewYahooHost().isEmpty())
        resize(420, 620);
    else
        resize(800, 800);

    // A sign-in that returns to a loopback address is caught there as well.
    const QUrl redirect(OAuthQueryValue(URL, QStringLiteral("redirect_uri")));
    // Yahoo's "oob" redirect has no scheme and fails this test, so no listener starts and the code
    // is pasted.
    if (redirect.scheme() == u"http" &&
        (redirect.host() == u"localhost" || redirect.host() == u"127.0.0.1")) {
        auto* listener = new TAuthRedirectListener(this);
        // For a redirect without a path the browser asks for "/", hence the replacement.
        listener->Paths = {redirect.path().isEmpty() ? QStringLiteral("/") : redirect.path()};
        listener->ExpectedState = FExpectedState;
        listener->AnswerPage = QStringLiteral("<html><body>") + GetLangStr(WebViewTextAnswerPage) +
                               QStringLiteral("</body></html>");
        // Target is only path and query, so scheme and authority are put back: "/msauth?code=abc"
        // becomes a full address that is read like a pasted one. The lambda copies redirect
        // because the local ends with the constructor.
        listener->OnRedirect = [this, redirect](const QString&, const QString& Target) {
            BringWindowToFront(this);
            HandleText(redirect.scheme() + QStringLiteral("://") + redirect.authority() + Target, false);
        };
        try {
            listener->Start(quint16(redirect.port(80)));
            FListener = listener;
        } catch (const EVexaError& e) {
            // The paste still works: the port is another program's.
            if (FLog) FLog->Add(QStringLiteral("Sign-in listener: ") + e.Message());
            delete listener;
        }
    }
    // Registered under the same name as the wait dialog, so a hand-off addressed to that name can
    // reach either window.
    AllowCopyDataMessages(
        this, QStringLiteral("TAuthWaitDlg"),
        [this](quint64, const QString& Text) -> qint64 {
            HandleText(Text.left(9999).section(QChar(0), 0, 0), false);
            return 0;
        },
        [this] { BringWindowToFront(this); });
}

TWebViewForm::~TWebViewForm() = default;

void TWebViewForm::OpenInBrowser() {
    OpenLink(FURL);
}

void TWebViewForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Show events come again, for instance after the window was minimized; only the first opens
    // the browser, and later openings are left to the button.
    if (!FOpened) {
        FOpened = true;
        OpenInBrowser();
    }
}

bool TWebViewForm::CheckForCode(const QString& Text) {
    // The first code stays: later texts are refused, as is a call that arrives while another is
    // running. TClear lifts that block on every return.
    if (!FCode.isEmpty() || FChecking) return false;
    FChecking = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FChecking};
    if (FVariant == wvGraph && FLog) FLog->Add(QStringLiteral("Check for code in: ") + Text);
    const QString lower = Text.toLower();
    // The mark before the name keeps "error_code=" from matching. Positions come from the
    // lower-cased copy, but the code is cut from Text, since its case counts:
    // "?state=s1&code=Ab1&x=2" is found by the second search and gives "Ab1".
    qsizetype at = lower.indexOf(QLatin1String("?code="));
    if (at < 0) at = lower.indexOf(QLatin1String("&code="));
    if (at < 0) return false;
    // A redirect that names another sign-in's state is not ours.
    const QString state = OAuthQueryValue(Text, QStringLiteral("state"));
    if (!state.isEmpty() && state != FExpectedState) return false;
    QString code = TextAfter(Text.mid(at), Text.mid(at, 6), QStringLiteral("&"));
    if (code.isEmpty()) return false;
    FCode = code;
    return true;
}

void TWebViewForm::HandleText(const QString& Text, bool Pasted) {
    const QString text = Text.trimmed();
    if (text.isEmpty()) return;
    if (CheckForCode(text)) {
        accept();
        return;
    }
    // A refusal ends the dialog as Cancel does; an address with another error leaves it open for a
    // further try.
    if (text.toLower().contains(QLatin1String("access_denied"))) {
        reject();
        return;
    }
    // The provider's page showed the code alone.
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9._~+/-]+$"));
    // Only text from the edit field may be a code on its own; a redirect or hand-off has to be an
    // address. The pattern allows no "?", "=", "&" or ":", so a pasted web address without a code
    // is not taken for one.
    if (Pasted && FCode.isEmpty() && bare.match(text).hasMatch()) {
        FCode = text;
        accept();
    }
}

QString TOutlookCom::OldQueryCode(const QString& AURL) {
    TLog* log = OutlookComLog.load();
    if (log) log->Add(QStringLiteral("Start query code by URL: ") + AURL);
    TWebViewForm form(wvGraph, AURL, QApplication::activeWindow());
    form.FLog = log;
    // Cancel and a refusal look the same here: both end without acceptance and raise with status
    // 0.
    if (form.exec() != QDialog::Accepted) throw EOutlookComError(0, QStringLiteral("Authorization failed"));
    if (form.FLog) form.FLog->Add(QStringLiteral("Got code"));
    return form.FCode;
}
