#include "ui/shell/UpdateNotice.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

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
    return int(std::nearbyint(Size * DotsPerInch / 96.0));
}

} // namespace

TAutoUpdateForm::TAutoUpdateForm(const QString& History, const QString& DownloadURL)
    : QWidget(nullptr, Qt::Window), FDownloadURL(DownloadURL) {
    setObjectName(QStringLiteral("AutoUpdateForm"));
    setWindowTitle(GetLangStr(2621));
    auto* layout = new QVBoxLayout(this);
    FBrowser = new TUpdateNoticeBrowser(this);
    FBrowser->setObjectName(QStringLiteral("HistoryBrowser"));
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    FBrowser->setHtml(History);
    QObject::connect(FBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& Url) {
        if (Url.scheme() == u"https" || Url.scheme() == u"http") OpenLink(Url.toString());
    });
    layout->addWidget(FBrowser);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    FDownload = new QPushButton(GetLangStr(2622), this);
    FDownload->setObjectName(QStringLiteral("DownloadBtn"));
    FDownload->setEnabled(!DownloadURL.isEmpty());
    QObject::connect(FDownload, &QPushButton::clicked, this, [this] {
        if (!FDownloadURL.isEmpty()) OpenLink(FDownloadURL);
    });
    buttons->addWidget(FDownload);
    layout->addLayout(buttons);

    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const QSize area = screen ? screen->virtualSize() : QSize(1024, 768);
    const QSize size = UpdateNoticeSize(History, dpi, area);
    if (size.isValid()) resize(size);
}

QSize UpdateNoticeSize(const QString& History, double DotsPerInch, const QSize& VirtualScreen) {
    const qsizetype at = History.indexOf(QStringLiteral("<!--"));
    if (at < 0) return QSize();
    bool okW = false, okH = false;
    const int width = History.mid(at + 4, 3).trimmed().toInt(&okW);
    const int height = History.mid(at + 8, 3).trimmed().toInt(&okH);
    if (!okW || !okH || width <= 0 || height <= 0) return QSize();
    return QSize(std::min(UpdateNoticeScaled(width, DotsPerInch), VirtualScreen.width() * 8 / 10),
                 std::min(UpdateNoticeScaled(height, DotsPerInch), VirtualScreen.height() * 8 / 10));
}

void ShowUpdateNotice(const QString& History, const QString& DownloadURL) {
    QPointer<TAutoUpdateForm>& form = UpdateNoticeInstance();
    if (!form) {
        form = new TAutoUpdateForm(History, DownloadURL);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
    form->raise();
}

TAutoUpdateForm* UpdateNoticeWindow() { return UpdateNoticeInstance().data(); }

void CloseUpdateNoticeForTesting() { delete UpdateNoticeInstance().data(); }
