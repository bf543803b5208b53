/*
 * Waits for a browser sign-in and leaves its outcome in FResult. Two paths end it with OK: the
 * listener's OnRedirect, which brings the bare code, and a hand-off message, which brings a whole
 * text that the caller still has to search for the code. The constructor wires both with the same
 * expected state, and StartServer, called before the dialog is shown, opens the port.
 */
#include "mail/transfer/auth/AuthWaitDlg.h"

#include "core/settings/HandOff.h"
#include "core/utils/LangText.h"
#include "mail/transfer/auth/AuthRedirectListener.h"
#include "mail/transfer/auth/OAuthSignIn.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int WaitDlgTextLabel = 4279;
constexpr int WaitDlgTextAnswerPage = 3917;

} // namespace

TAuthWaitDlg::TAuthWaitDlg(const QString& ExpectedState, QWidget* Parent)
    : QDialog(Parent), FExpectedState(ExpectedState) {
    setObjectName(QStringLiteral("AuthWaitDlg"));
    setWindowTitle(QString());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(253, 77);
    MainLbl = new QLabel(this);
    MainLbl->setObjectName(QStringLiteral("MainLbl"));
    MainLbl->setGeometry(16, 16, 220, 19);
    SetTag(MainLbl, -WaitDlgTextLabel);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(170, 44, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Server = new TAuthRedirectListener(this);
    Server->ExpectedState = ExpectedState;
    Server->AnswerPage =
        QStringLiteral("<html><body>") + GetLangStr(WaitDlgTextAnswerPage) + QStringLiteral("</body></html>");
    Server->OnRedirect = [this](const QString& Code, const QString&) {
        // A refused sign-in brings an empty code: the dialog then ends with OK and an empty
        // FResult, which BrowserAuthCode passes on as no code.
        if (!FResult.isEmpty()) return;
        FResult = Code;
        BringWindowToFront(this);
        accept();
    };
    // A second start hands its redirect over while the dialog is shown.
    AllowCopyDataMessages(
        this, QStringLiteral("TAuthWaitDlg"),
        [this](quint64, const QString& Text) -> qint64 {
            TakeHandOff(Text);
            return 0;
        },
        [this] { BringWindowToFront(this); });
}

TAuthWaitDlg::~TAuthWaitDlg() = default;

void TAuthWaitDlg::StartServer(quint16 Port) {
    Server->Start(Port);
}

bool TAuthWaitDlg::TakeHandOff(const QString& Text) {
    QString text = Text.left(MaxHandOffText);
    // The cut comes before the state is read, so neither the check nor the result sees text behind
    // a null.
    if (const qsizetype null = text.indexOf(QChar(0)); null >= 0) text.truncate(null);
    // A text without a state gives an empty one here and is ignored too when a state is expected.
    const QString state = OAuthQueryValue(text, QStringLiteral("state"));
    // A hand-over comes from another process: it must carry our sign-in's state.
    if (!FExpectedState.isEmpty() && state != FExpectedState) return false;
    FResult = text;
    accept();
    return true;
}

void TAuthWaitDlg::showEvent(QShowEvent* Event) {
    LocalizeComponent(this);
    QDialog::showEvent(Event);
}
