/*
 * Shows the version history in a single window and, on request, downloads the offered file into a
 * folder without starting it. The download runs inside the button's click handler and processes
 * events from the progress callback, so a close, a cancel or even the window's destruction can
 * happen in the middle of it. FDownloading and FCancelled carry that between closeEvent and the
 * handler: a close during a transfer only hides the window, and the handler frees it afterwards.
 * The window's first size comes from a marker in the history text.
 */
#include "ui/shell/UpdateNotice.h"

#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/VersionCompare.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"
#include "core/platform/FormatText.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

// Empty means the system's download folder; a set value takes its place.
QString TAutoUpdateForm::FDownloadFolder;

namespace {

// Pictures, style sheets and anything else the page would load stay out:
// the history comes from outside.
class TUpdateNoticeBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QPointer<TAutoUpdateForm>& UpdateNoticeInstance() {
    static QPointer<TAutoUpdateForm> form;
    return form;
}

int UpdateNoticeScaled(int Size, double DotsPerInch) {
    // 300 at 144 dots per inch gives 450. Halves go to the even neighbour in the default rounding
    // mode: 299 gives 448.5 and so 448.
    return int(std::nearbyint(Size * DotsPerInch / 96.0));
}

// The largest file the notice downloads (a program package is far smaller).
constexpr qint64 UpdateDownloadLimit = qint64(1) << 30;

} // namespace

TAutoUpdateForm::TAutoUpdateForm(const QString& History, const QString& FileURL)
    : QWidget(nullptr, Qt::Window), FFileURL(FileURL) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const QSize area = screen ? screen->virtualSize() : QSize(1024, 768);
    const QSize size = UpdateNoticeSize(History, dpi, area);
    // No marker at all is accepted and leaves the default size; a marker that does not read is an
    // error, raised before any child widget exists.
    if (!size.isValid() && History.contains(QStringLiteral("<!--")))
        throw EVexaError(QStringLiteral("The size in the version history does not read: ") +
                         History.mid(History.indexOf(QStringLiteral("<!--")), 11));

    setObjectName(QStringLiteral("AutoUpdateForm"));
    auto* layout = new QVBoxLayout(this);
    WebBrowser1 = new TUpdateNoticeBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // With link opening off, the browser does not navigate and a click only emits anchorClicked,
    // where the handler passes on http and https alone.
    WebBrowser1->setOpenLinks(false);
    WebBrowser1->setOpenExternalLinks(false);
    WebBrowser1->setHtml(History);
    QObject::connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [](const QUrl& Url) {
        if (Url.scheme() == u"https" || Url.scheme() == u"http") OpenLink(Url.toString());
    });
    layout->addWidget(WebBrowser1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    DownloadBtn = new QPushButton(this);
    DownloadBtn->setObjectName(QStringLiteral("DownloadBtn"));
    DownloadBtn->setEnabled(!FileURL.isEmpty());
    QObject::connect(DownloadBtn, &QPushButton::clicked, this, [this] { DownloadBtnClick(); });
    buttons->addWidget(DownloadBtn);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    LanguageChanged();
    if (size.isValid()) resize(size);
}

TAutoUpdateForm::~TAutoUpdateForm() {
    // The program-wide reference ends with the window (QPointer clears itself).
    FCancelled = true;
}

void TAutoUpdateForm::LanguageChanged() {
    setWindowTitle(GetLangStr(2621));
    DownloadBtn->setText(GetLangStr(2622));
    CancelBtn->setText(GetLangStr(11));
}

bool TAutoUpdateForm::event(QEvent* Event) {
    if (Event->type() == LanguageChangedEvent) {
        LanguageChanged();
        return true;
    }
    return QWidget::event(Event);
}

QString TAutoUpdateForm::DownloadTarget(const QString& FileURL) {
    const QString name = QUrl(FileURL).fileName();
    // QUrl returns the name decoded, so a separator written as %2F or %5C appears here as a real
    // one and could lead out of the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\'))
        return QString();
    QString folder = FDownloadFolder;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(name);
}

void TAutoUpdateForm::DownloadBtnClick() {
    // processEvents in the progress callback can lead back here while a transfer is running.
    if (FDownloading) return;
    DownloadBtn->setEnabled(false);
    FDownloading = true;
    FCancelled = false;
    // The window can be destroyed while events are processed, so after the transfer this pointer
    // is tested before a member is touched.
    QPointer<TAutoUpdateForm> self(this);
    QString error;
    bool silent = false;
    QString target;
    try {
        const QUrl url(FFileURL);
        if (url.scheme() != u"https") throw EVexaError(QStringLiteral("Only https downloads are allowed: ") + FFileURL);
        target = DownloadTarget(FFileURL);
        if (target.isEmpty()) throw EVexaError(QStringLiteral("The address names no file: ") + FFileURL);
        THTTPClient client;
        SetupHTTPClient(client);
        client.HandleRedirects = true;
        client.MaxBodySize = UpdateDownloadLimit;
        bool started = false;
        client.ReceiveProgress = [&](qint64 Received, qint64 Total) {
            // The window stays responsive while the file arrives; a close
            // or cancel meanwhile ends the transfer without a message.
            if (!self) return false;
            // Until the total size is known the bar stays at 0; then its range becomes the byte
            // count, capped at INT_MAX because the bar takes an int.
            if (!started && Total > 0) {
                started = true;
                ProgressBar1->setRange(0, int(std::min<qint64>(Total, INT_MAX)));
            }
            if (started) ProgressBar1->setValue(int(std::min<qint64>(Received, ProgressBar1->maximum())));
            QCoreApplication::processEvents();
            return self && !FCancelled && !QCoreApplication::closingDown();
        };
        const THTTPError result = client.Get(FFileURL);
        if (!self) return;
        if (result == THTTPError::Cancelled) {
            silent = true;
        } else if (result != THTTPError::Ok) {
            error = client.ErrorText().isEmpty() ? QStringLiteral("The download failed") : client.ErrorText();
        } else if (client.Status() != 200) {
            error = QString::fromLatin1(client.StatusLine());
        } else if (FileSizeOf(target) != client.ResponseBody().size()) {
            // A file of the same size is the one downloaded before.
            QSaveFile file(target);
            // QSaveFile writes to a temporary file and replaces the target only at commit, so a
            // failed write leaves an earlier download intact.
            if (!file.open(QIODevice::WriteOnly) || file.write(client.ResponseBody()) != client.ResponseBody().size() ||
                !file.commit())
                error = file.errorString();
        }
    } catch (const EVexaError& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) return;
    FDownloading = false;
    // closeEvent has hidden the window and refused the close, so it is freed here. The test
    // precedes the error report so that a window the user closed shows no message.
    if (FCancelled) {
        deleteLater();
        return;
    }
    if (silent || QCoreApplication::closingDown()) return;
    if (!error.isEmpty()) {
        ShellLog(QStringLiteral("Update download: ") + error);
        ProgressBar1->setValue(0);
        DownloadBtn->setEnabled(true);
        ShowMessageBoxOwned(this, error, GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    // The 0 selects the default first button text, 25. That button opens the folder holding the
    // file, not the file.
    if (AskInstallUpdate(Format(GetLangStr(2620), {QDir::toNativeSeparators(target)}), 0, 2623) == 1)
        OpenLink(QFileInfo(target).absolutePath());
    if (self) close();
}

// Goes through closeEvent, so cancelling during a transfer takes the same path as closing the
// window.
void TAutoUpdateForm::CancelBtnClick() { close(); }

void TAutoUpdateForm::closeEvent(QCloseEvent* Event) {
    if (FDownloading) {
        // The transfer sees the flag at its next piece; the window frees
        // itself once it has ended.
        FCancelled = true;
        hide();
        Event->ignore();
        return;
    }
    Event->accept();
    // Deferred because this object is still handling the close event.
    deleteLater();
}

QSize UpdateNoticeSize(const QString& History, double DotsPerInch, const QSize& VirtualScreen) {
    const qsizetype at = History.indexOf(QStringLiteral("<!--"));
    if (at < 0) return QSize();
    bool okW = false, okH = false;
    // The columns are fixed: three characters of width, one separator, three of height. A marker
    // holding 480 360 gives 720 by 540 at 144 dots per inch.
    const int width = History.mid(at + 4, 3).trimmed().toInt(&okW);
    const int height = History.mid(at + 8, 3).trimmed().toInt(&okH);
    if (!okW || !okH || width <= 0 || height <= 0) return QSize();
    // Each side is limited to 80 percent of the screen: 900 by 700 at 96 dots per inch on 1024 by
    // 768 becomes 819 by 614.
    return QSize(std::min(UpdateNoticeScaled(width, DotsPerInch), VirtualScreen.width() * 8 / 10),
                 std::min(UpdateNoticeScaled(height, DotsPerInch), VirtualScreen.height() * 8 / 10));
}

void ShowUpdateNotice(const QString& History, const QString& DownloadURL) {
    QPointer<TAutoUpdateForm>& form = UpdateNoticeInstance();
    // An open window keeps its text and address; the arguments count only when a new one is built.
    if (!form) {
        form = new TAutoUpdateForm(History, DownloadURL);
        // Centred on the main window, when there is one.
        if (auto* main = qobject_cast<QWidget*>(MainForm())) {
            QRect bounds = form->frameGeometry();
            bounds.moveCenter(main->window()->frameGeometry().center());
            form->move(bounds.topLeft());
        }
    }
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
    form->raise();
}

TAutoUpdateForm* UpdateNoticeWindow() { return UpdateNoticeInstance().data(); }

void CloseUpdateNoticeForTesting() { delete UpdateNoticeInstance().data(); }

int AskInstallUpdate(const QString& Text, int FirstButtonText, int SecondButtonText) {
    bool show = true;
    const bool first = ShowMessageDialog(Text, show, -1, FirstButtonText > 0 ? FirstButtonText : 25,
                                         SecondButtonText > 0 ? SecondButtonText : 26);
    return first ? 1 : 7;
}

// Above 0 when VersionText is newer than the running program, as in the update check.
int CompareWithProgramVersion(const QString& VersionText) {
    return CompareVersion(VersionText, ProgramVersion, ExeBuildNumber);
}
