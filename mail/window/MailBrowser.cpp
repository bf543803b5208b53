/*
 * Answers a QTextBrowser's requests for pictures and style sheets by the scheme of their address,
 * and downloads remote ones on background threads. SetSource hands the HTML to the document, which
 * asks through loadResource and LoadMailResource. A remote address not yet at hand gets an invalid
 * answer while StartRemoteFetch runs; the thread posts its result to FetchArrived, which stores it
 * in FRemote and marks the document dirty, so that the request comes again and finds the data.
 * FPending, FRemote and FFetches are used on the widget's thread alone and so need no lock.
 */
#include "mail/window/MailBrowser.h"

#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/items/MemoryStream.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MailHTML.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// In bytes, 10485760. It bounds the body of a download and also what ReadLocalFile reads.
constexpr qint64 RemoteResourceMaxSize = 10 * 1024 * 1024;
constexpr int RemoteResourceMaxMs = 20000;

// The common key of FAllowed, FPending and FRemote, and the address the client is given. All have
// to use this one encoding, or an allowed or fetched address would not be found again.
QString ResourceKey(const QUrl& Name) {
    return Name.toString(QUrl::FullyEncoded);
}

QVariant Refused();

// Empty data ends as a refusal. A failed download is stored as an empty array, so it is answered
// here for good and not started again.
QVariant ResourceFromData(int Type, const QByteArray& Data) {
    if (Data.isEmpty()) return Refused();
    if (Type == QTextDocument::StyleSheetResource) return QString::fromUtf8(Data);
    // GIF and WebP decode through their image plugins; the first frame shows.
    QImage image = QImage::fromData(Data);
    if (image.isNull()) return Refused();
    return image;
}

// "data:[type][;base64],payload"
QByteArray DecodeDataURL(const QString& URL) {
    const qsizetype comma = URL.indexOf(QLatin1Char(','));
    if (comma < 0) return QByteArray();
    // Skips the five characters of "data:". In "data:image/png;base64,AAAA" the comma is at 21, so
    // the head is the 16 characters "image/png;base64" and the payload starts at 22.
    const QString head = URL.mid(5, comma - 5);
    const QByteArray payload = URL.mid(comma + 1).toLatin1();
    // Percent escapes are resolved before base64: an escaped plus sign, "%2B", would otherwise put
    // the characters 2 and B into the decoded data.
    if (head.endsWith(QLatin1StringView(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload));
    return QByteArray::fromPercentEncoding(payload);
}

// A final refusal: an empty answer, which the document keeps, so that it
// does not try its own loading (which would read local files) instead.
QVariant Refused() {
    return QVariant(QByteArray());
}

QByteArray ReadLocalFile(const QString& Path) {
    QFile file(Path);
    if (Path.isEmpty() || !file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.read(RemoteResourceMaxSize);
}

} // namespace

// One running download. The thread works through a plain pointer to this object, so the object has
// to stay at its address and be joined before it is destroyed; destroying a joinable std::thread
// ends the program.
struct TMailBrowser::TFetch {
    QString Key;
    THTTPClient Client;
    std::thread Thread;
};

TMailBrowser::TMailBrowser(QWidget* Parent) : QTextBrowser(Parent) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Taken before any zoom, so that ScaleSet always starts from the unzoomed size and repeated
    // zooming does not multiply.
    FBaseFontSize = document()->defaultFont().pointSizeF();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!OnScroll) return;
        // An exception must not travel back through Qt's signal delivery, so it stops here.
        try {
            OnScroll();
        } catch (...) {
            LogCurrentException();
        }
    });
    CheckColor();
}

TMailBrowser::~TMailBrowser() {
    // All downloads are cancelled first and joined afterwards, so that they wind down side by side
    // instead of one after another. A result already posted to the application finds its QPointer
    // empty and is dropped.
    for (const auto& fetch : FFetches) fetch->Client.Cancel();
    for (const auto& fetch : FFetches)
        if (fetch->Thread.joinable()) fetch->Thread.join();
}

void TMailBrowser::CheckColor() {
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Link, QColor(0, 0, 0xEE));
    setPalette(p);
    if (!FForcedBWColors) return;
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const QBrush background = format.background();
    // A page that set some other background colour keeps it.
    if (background.style() == Qt::NoBrush || background.color() == QColor(0x26, 0x26, 0x26)) {
        format.setBackground(QColor(0xFF, 0xFF, 0xFF));
        root->setFrameFormat(format);
    }
}

bool TMailBrowser::ScaleSet(int Percent) {
    if (Percent <= 0) return false;
    // Zero and negative values were refused above; the rest is brought into range, so 5 becomes
    // 10. With a base of 9 points, 150 percent gives 13.5. The base falls back to 9 when the
    // default font has no point size.
    Percent = std::clamp(Percent, 10, 1000);
    FScale = Percent;
    QFont font = document()->defaultFont();
    const qreal base = FBaseFontSize > 0 ? FBaseFontSize : 9;
    font.setPointSizeF(base * Percent / 100.0);
    document()->setDefaultFont(font);
    return true;
}

QString TMailBrowser::HrefAtPoint(int X, int Y) const {
    const QString href = anchorAt(QPoint(X, Y));
    return href.isEmpty() ? href : URLToFilePath(href);
}

void TMailBrowser::SetSource(const QString& HTML) {
    try {
        QString html = HTML;
        if (FForcedBWColors) {
            static const QRegularExpression windowText(QStringLiteral("color: ?windowtext"),
                                                       QRegularExpression::CaseInsensitiveOption);
            html.replace(windowText, QStringLiteral("color:black"));
        }
        // GetSource therefore returns the text after the colour replacement but before
        // DocumentHTML changes it.
        FSource = html;
        // Emptied before setHtml, since the new document may ask for its resources at once and
        // must not profit from permissions given to the last one. FRemote stays, so addresses
        // already fetched are answered without a new download.
        FAllowed.clear();
        setHtml(DocumentHTML(html));
    } catch (...) {
        LogCurrentException();
        clear();
    }
}

QString TMailBrowser::GetSelHTML() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return QString();
    return cursor.selection().toHtml();
}

void TMailBrowser::SelectAll() {
    selectAll();
}

void TMailBrowser::CopyToClipboard() {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return;
    auto data = std::make_unique<QMimeData>();
    QString text = cursor.selection().toPlainText();
    // Pairs are replaced in one pass: four line breaks in a row become two, not one.
    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    data->setText(text);
    data->setHtml(cursor.selection().toHtml());
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(data.release());
}

bool TMailBrowser::CanCopy() const {
    return textCursor().hasSelection();
}

void TMailBrowser::SetCursor(Qt::CursorShape Cursor) {
    const bool overridden = Cursor != Qt::ArrowCursor;
    if (overridden == FCursorOverriden) return;
    FCursorOverriden = overridden;
    viewport()->setCursor(Cursor);
}

bool TMailBrowser::GetVisible() const {
    return isVisible();
}

void TMailBrowser::SetVisible(bool Visible) {
    setVisible(Visible);
}

QVariant TMailBrowser::loadResource(int Type, const QUrl& Name) {
    return LoadMailResource(*this, Type, Name, FMode);
}

// Call it after SetSource, which empties the set. It only records the permission; the picture is
// loaded when the document next asks for it.
void TMailBrowser::AllowRemote(const QString& Address) {
    FAllowed.insert(ResourceKey(QUrl(Address)));
}

bool TMailBrowser::RemoteAllowed(const QUrl& Name) const {
    return !FBlockRemote || FAllowed.contains(ResourceKey(Name));
}

bool TMailBrowser::RemoteResource(const QUrl& Name, QByteArray& Data) const {
    const auto it = FRemote.constFind(ResourceKey(Name));
    if (it == FRemote.constEnd()) return false;
    Data = it.value();
    return true;
}

void TMailBrowser::StartRemoteFetch(const QUrl& Name) {
    const QString key = ResourceKey(Name);
    // The document may ask for one address many times while it lays out, so an address that is
    // running or already answered, even with a failure, starts no second thread.
    if (FPending.contains(key) || FRemote.contains(key)) return;
    if (OfflineMode.load()) {
        // Recorded as an empty arrival: the next request for this address is refused instead of
        // fetched.
        FRemote.insert(key, QByteArray());
        return;
    }
    auto fetch = std::make_unique<TFetch>();
    TFetch* f = fetch.get();
    f->Key = key;
    SetupHTTPClient(f->Client);
    // Set after SetupHTTPClient, so that these limits apply over whatever it configured.
    f->Client.MaxBodySize = RemoteResourceMaxSize;
    f->Client.ConnectTimeoutMs = RemoteResourceMaxMs;
    f->Client.ReadTimeoutMs = RemoteResourceMaxMs;
    FPending.insert(key);
    QPointer<TMailBrowser> self(this);
    f->Thread = std::thread([f, self, key] {
        bool ok = false;
        QByteArray data;
        try {
            QElapsedTimer clock;
            clock.start();
            // The whole fetch, not only each gap, ends after the time limit.
            f->Client.ReceiveProgress = [&clock](qint64, qint64) { return clock.elapsed() < RemoteResourceMaxMs; };
            const THTTPError result = f->Client.Get(key);
            // An answer such as 404 counts as a failure even though the transfer itself worked, so
            // its error page is not taken for a picture.
            ok = result == THTTPError::Ok && f->Client.Status() >= 200 && f->Client.Status() < 300;
            if (ok) data = f->Client.ResponseBody();
            else AddLog(QStringLiteral("Mail view: picture not fetched (%1)").arg(f->Client.Status()));
        } catch (...) {
            LogCurrentException();
        }
        // Posted to the application object and not to the view, which may be gone by then. The
        // view is tested and used only on the application's thread, where its containers belong.
        QMetaObject::invokeMethod(
            qApp,
            [self, key, ok, data] {
                if (self) self->FetchArrived(key, ok, data);
            },
            Qt::QueuedConnection);
    });
    // Moving the unique_ptr leaves the TFetch where it is, so the thread's pointer stays valid.
    // FetchArrived cannot miss the entry, as its queued call runs only after this method returned
    // to the event loop.
    FFetches.push_back(std::move(fetch));
}

void TMailBrowser::FetchArrived(const QString& Key, bool Ok, const QByteArray& Data) {
    FPending.remove(Key);
    // Stored before the document is marked dirty below, because the repeated request looks here;
    // otherwise it would find nothing and start another download.
    FRemote.insert(Key, Ok ? Data : QByteArray());
    const auto it = std::find_if(FFetches.begin(), FFetches.end(), [&](const auto& f) { return f->Key == Key; });
    if (it != FFetches.end()) {
        // Posting the result was the thread's last step, so the wait is short. It has to come
        // before the erase, which destroys the thread object.
        if ((*it)->Thread.joinable()) (*it)->Thread.join();
        FFetches.erase(it);
    }
    // The document asks again for what it could not show.
    if (Ok) document()->markContentsDirty(0, document()->characterCount());
    if (Ok && OnFetchArrived) {
        try {
            OnFetchArrived();
        } catch (...) {
            LogCurrentException();
        }
    }
}

// Two kinds of empty answer matter here: Refused is final for the document, while an invalid
// QVariant lets it ask again. A blocked picture first sets FHasHiddenImages and gets the invalid
// one; after AllowRemote the next request starts the download, and the one after its arrival gets
// the image.
QVariant LoadMailResource(TMailBrowser& Browser, int Type, const QUrl& Name, TMailViewMode Mode) {
    try {
        if (Type != QTextDocument::ImageResource && Type != QTextDocument::StyleSheetResource) return Refused();
        const QString url = Name.toString();
        const QString scheme = Name.scheme().toLower();
        if (url.startsWith(DisabledImagePrefix) || scheme == QLatin1StringView("about")) return Refused();
        if (scheme == QLatin1StringView("cid")) {
            // The registered lists answer in order; one whose read fails is
            // skipped (and logged) for the next.
            TNSHandler answer;
            if (!answer.Start(url)) return Refused();
            return ResourceFromData(Type, answer.ReadAll());
        }
        if (scheme == QLatin1StringView("data")) return ResourceFromData(Type, DecodeDataURL(url));
        if (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) {
            // Not kept by the document: the address is asked again once
            // allowed or fetched.
            if (!Browser.RemoteAllowed(Name)) {
                Browser.FHasHiddenImages = true;
                return QVariant();
            }
            QByteArray data;
            if (Browser.RemoteResource(Name, data)) return ResourceFromData(Type, data);
            Browser.StartRemoteFetch(Name);
            return QVariant();
        }
        // Local pictures: only those the user put into a document being edited.
        if (Mode != TMailViewMode::Edit) return Refused();
        if (scheme == QLatin1StringView("file")) return ResourceFromData(Type, ReadLocalFile(Name.toLocalFile()));
        if (scheme.isEmpty() && Name.path().startsWith(QLatin1Char('/')))
            return ResourceFromData(Type, ReadLocalFile(Name.path()));
        return Refused();
    } catch (...) {
        // A broken part leaves the picture empty.
        LogCurrentException();
        return Refused();
    }
}

// Looks at the names of the pictures in the text, not at what was loaded, so pictures held back by
// FBlockRemote do not count here.
bool DocumentHasBlockedImages(const QTextDocument& Document) {
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && format.toImageFormat().name().startsWith(DisabledImagePrefix)) return true;
        }
    return false;
}
