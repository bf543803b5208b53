/*
 * Obtains the authorisation code a cloud client needs, either typed in by the user or cut out of a
 * redirect text handed to the open window. RequestAuthorizationCode brings the request to the
 * user-interface thread, where an installed handler or the modal dialog answers it. The dialog
 * chooses its mode once, in the constructor, and in both modes accepts only after FCode is filled.
 * RunOffUserInterfaceThread covers the opposite direction: it lets a caller wait for a worker
 * while its own event loop keeps running, so the worker can still ask for a code.
 */
#include "admin/dropbox/AuthCodeDlg.h"

#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/WindowUtils.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QMetaObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace {

const QString AuthCodeClassName = QStringLiteral("TGoogleCodeDialog");
const QString AuthCodeScheme = QStringLiteral("vexa-auth");

std::function<void(const QString&)> AuthPageOpener;

std::mutex AuthCodeHandlerLock;
std::function<bool(const QString&, QString&)> AuthCodeHandler;

} // namespace

QString ExtractAuthCode(const QString& RedirectText) {
    const QString text = RedirectText.left(10000);
    // Lower case serves the search only; the code is cut from the unchanged text. In
    // "x?Code=aB1&state=2" the match is at 2, the code starts at 7, the "&" is at 10, and the
    // result is "aB1".
    const qsizetype at = text.toLower().indexOf(QLatin1String("code="));
    if (at < 0) return {};
    const qsizetype start = at + 5;
    const qsizetype amp = text.indexOf(u'&', start);
    // A length of -1 takes the rest of the text, for a code that is the last parameter.
    return text.mid(start, amp < 0 ? -1 : amp - start);
}

TGoogleCodeDialog::TGoogleCodeDialog(const QString& URL, QWidget* Parent)
    : QDialog(Parent), FURL(URL), FRedirect(!Packaged) {
    setObjectName(AuthCodeClassName);
    setWindowTitle(ProgramTitle);
    auto* layout = new QVBoxLayout(this);
    FTextLab = new QLabel(this);
    FTextLab->setWordWrap(true);
    FTextLab->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // If the label opened links itself, linkActivated would not be emitted and the handler below
    // would never run.
    FTextLab->setOpenExternalLinks(false);
    connect(FTextLab, &QLabel::linkActivated, this, [this](const QString&) { OpenAuthorizationPage(FURL); });
    layout->addWidget(FTextLab);
    FCodeEd = new QLineEdit(this);
    FCodeEd->setObjectName(QStringLiteral("CodeEd"));
    layout->addWidget(FCodeEd);
    auto* buttons = new QDialogButtonBox(this);
    FOKBtn = buttons->addButton(GetLangStr(10), QDialogButtonBox::AcceptRole);
    FOKBtn->setObjectName(QStringLiteral("OKBtn"));
    QPushButton* cancel = buttons->addButton(GetLangStr(11), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Only the paste mode reads the edit field. With an empty code OK does nothing and the
        // window stays open.
        if (!FRedirect) FCode = FCodeEd->text().trimmed();
        if (!FCode.isEmpty()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (FRedirect) {
        // The redirect carries the code; the window only waits for it.
        RegisterAuthProtocol(AuthCodeScheme);
        FTextLab->setText(GetLangStr(4308));
        FCodeEd->hide();
        FOKBtn->hide();
        AllowCopyDataMessages(this, AuthCodeClassName,
                              [this](quint64, const QString& Text) { return ReceiveRedirect(Text); });
    } else {
        QString text = GetLangStr(4351);
        const QString link = QStringLiteral("<a href=\"%1\">%1</a>").arg(FURL.toHtmlEscaped());
        // The text is escaped before the link goes in; the other way round the link's own tags
        // would be shown as text.
        text = text.toHtmlEscaped();
        if (text.contains(QLatin1String("oauth")))
            text.replace(QLatin1String("oauth"), link);
        else
            text += QStringLiteral("<br>") + link;
        FTextLab->setText(text);
        FOKBtn->setDefault(true);
    }
    resize(ScaleByDPI(420), sizeHint().height());
}

TGoogleCodeDialog::~TGoogleCodeDialog() {
    // Undoes the constructor's registration, so the protocol is held only while the dialog exists.
    if (FRedirect) UnregisterAuthProtocol(AuthCodeScheme);
}

QString TGoogleCodeDialog::Code() const {
    return FCode;
}

qint64 TGoogleCodeDialog::ReceiveRedirect(const QString& Text) {
    const QString code = ExtractAuthCode(Text);
    // 0 reports the text as not taken, and the window goes on waiting for another one.
    if (code.isEmpty()) return 0;
    FCode = code;
    accept();
    return 1;
}

void TGoogleCodeDialog::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A window can be shown more than once; FOpened keeps the browser from being opened again.
    if (FRedirect && !FOpened) {
        FOpened = true;
        OpenAuthorizationPage(FURL);
    }
}

void OpenAuthorizationPage(const QString& URL) {
    // The address keeps the scope list's blanks; the browser gets them
    // encoded, as it would type them itself.
    const QString encoded = QUrl(URL, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    if (AuthPageOpener)
        AuthPageOpener(encoded);
    else
        OpenLink(encoded);
}

void SetAuthorizationPageOpener(std::function<void(const QString& URL)> Opener) {
    AuthPageOpener = std::move(Opener);
}

void RunOffUserInterfaceThread(const std::function<void()>& Work) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            Work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Set before the quit is queued: a loop left for another reason sees false and is entered
        // again, and one left by this quit sees true.
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    while (!done)
        loop.exec();
    // The worker uses locals of this function by reference, so it must have ended before they go;
    // failure is read only after that.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

bool ShowAuthCodeDialog(const QString& URL, QString& Code) {
    TGoogleCodeDialog dialog(URL);
    if (ShowModalLoop(&dialog) != QDialog::Accepted) return false;
    Code = dialog.Code();
    return !Code.isEmpty();
}

bool RequestAuthorizationCode(const QString& URL, QString& Code) {
    std::function<bool(const QString&, QString&)> handler;
    {
        std::lock_guard lock(AuthCodeHandlerLock);
        // Copied so that the lock is free again while the handler runs, which may take as long as
        // the user does.
        handler = AuthCodeHandler;
    }
    QString code;
    const bool ok = CallOnUserInterfaceThread<bool>(
        [&] { return handler ? handler(URL, code) : ShowAuthCodeDialog(URL, code); }, [] { return false; });
    // On a refusal the caller's Code keeps its earlier value.
    if (ok) Code = code;
    return ok;
}

void SetAuthCodeRequestHandler(std::function<bool(const QString& URL, QString& Code)> Handler) {
    std::lock_guard lock(AuthCodeHandlerLock);
    AuthCodeHandler = std::move(Handler);
}
