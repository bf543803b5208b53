/*
 * Keeps one icon per lower-cased sender address, paints it, and refreshes its picture in the
 * background. A paint with an outdated icon queues the address; a timer on the user-interface
 * thread hands queued addresses to a thread pool, and each worker posts the bytes it found back to
 * that thread, where they are decoded and kept. Workers get copies of the address, name and
 * settings and share only the stop flag and the offline switch with the rest. Changed icons reach
 * the database when the store is destroyed, so the store has to go before its connection.
 */
#include "mail/model/MailIcons.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/FileServices.h"
#include "core/settings/Settings.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"
#include "core/web/WebFunctions.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {

constexpr double MailIconRetryDays = 3.0;
// The timer runs only while addresses wait, so an idle store costs no ticks.
constexpr int MailIconTickMs = 50;
// 1 << 20 is 1,048,576 bytes; the limit caps the download and is tested again before decoding,
// which also covers pictures read from the database.
constexpr qint64 MailIconMaxBytes = qint64(1) << 20;
constexpr int MailIconMaxSide = 1024;
// An answer this short from a site is taken for an error page, not an icon.
constexpr qint64 MailIconMinSiteIcon = 1000;

// QRgb as the stored colour (0x00BBGGRR) and back.
qint32 MailIconColorToStored(QRgb c) {
    // Orange with red 255, green 128 and blue 0 becomes 255 + 128 * 256 = 33023, or 0x0080FF.
    // Alpha is dropped, so the value is never negative.
    return qint32(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}
// qRgb sets alpha to 255, so an opaque colour survives the round trip unchanged.
QRgb MailIconColorFromStored(qint32 v) {
    return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The words of a text, lower-cased, joined by single blanks.
QString MailIconWords(const QString& Text) {
    // "  Anna   SMITH " becomes "anna smith"; a text of blanks alone becomes empty, which FindIcon
    // uses to fall back to the address.
    return Text.toLower().split(u' ', Qt::SkipEmptyParts).join(u' ');
}

// A decoded picture of at most 1 MiB and 1024 × 1024; Windows icons give
// their largest frame. Null when the bytes are no usable picture.
QImage MailIconDecode(const QByteArray& Data) {
    if (Data.isEmpty() || Data.size() > MailIconMaxBytes) return QImage();
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before any frame is read; an empty format means that no image plugin recognises the
    // bytes.
    const QByteArray format = reader.format();
    if (format.isEmpty()) return QImage();
    QImage best;
    // Formats that cannot count their frames report 0, yet may still hold one picture.
    const int frames = std::max(1, reader.imageCount());
    for (int i = 0; i < frames; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QSize size = reader.size();
        // The header's size is tested before reading, so an oversized frame is not decoded. The
        // test after the read covers formats that do not tell their size beforehand.
        if (size.isValid() && (size.width() > MailIconMaxSide || size.height() > MailIconMaxSide)) continue;
        QImage frame = reader.read();
        if (frame.isNull() || frame.width() > MailIconMaxSide || frame.height() > MailIconMaxSide) continue;
        // Frames compare by area: 32×32 (1024) replaces 16×16 (256), while one of equal area
        // leaves the earlier frame in place.
        if (best.isNull() || qint64(frame.width()) * frame.height() > qint64(best.width()) * best.height())
            best = frame;
        // Outside the icon format, further images are animation frames or pages, so the first
        // usable one is enough.
        if (format != "ico") break;
    }
    if (best.isNull() || best.width() == 0 || best.height() == 0) return QImage();
    return best.convertToFormat(QImage::Format_ARGB32);
}

// An empty result stands for "no picture"; Store writes it as a null column.
QByteArray MailIconPNG(const QImage& Image) {
    if (Image.isNull()) return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(Image);
    return buffer.data();
}

// --- the fetch (worker threads) ---------------------------------------------------

struct TMailIconFetch {
    // The task works on these copies because the icon itself belongs to the user-interface thread
    // and may change while the fetch runs.
    QString EMail;
    QString Source;
    TMailIconFetchSettings Settings;
    std::shared_ptr<std::atomic<bool>> Stop;

    // Tested between requests, so closing the store or going offline keeps the next request from
    // starting.
    bool Stopped() const { return Stop->load() || OfflineMode.load(); }

    // GET with redirects (http and https only), at most 1 MiB; the stop
    // flag ends the transfer at its next progress report.
    bool Get(const QString& URL, int TimeoutMs, QByteArray& Body, QByteArray* ContentType = nullptr) const {
        // Cleared first, so a failed request never leaves the bytes of an earlier one behind.
        Body.clear();
        if (Stopped()) return false;
        try {
            THTTPClient client;
            client.HandleRedirects = true;
            client.MaxRedirects = 10;
            client.ConnectTimeoutMs = TimeoutMs;
            client.ReadTimeoutMs = TimeoutMs;
            SetupHTTPClient(client);
            // Assigned after SetupHTTPClient, so this cap holds whatever that call sets.
            client.MaxBodySize = MailIconMaxBytes;
            // The callback holds its own reference to the flag and needs nothing of this object.
            const auto stop = Stop;
            client.ReceiveProgress = [stop](qint64, qint64) { return !stop->load(); };
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            if (client.Get(URL, &buffer) != THTTPError::Ok || client.Status() >= 400) return false;
            Body = buffer.data();
            if (ContentType) *ContentType = client.ContentType();
            return true;
        } catch (const std::exception&) {
            // A failed request is an ordinary result here: the caller goes on to its next source.
            return false;
        }
    }

    // A site fetch: too short an answer fails; a failure is tried once more
    // with "http://www." (that retry is not size-checked).
    bool GetSite(const QString& URL, QByteArray& Body, QByteArray* ContentType) const {
        // The size must exceed the limit: 1000 bytes still count as too short, 1001 pass.
        if (Get(URL, 5000, Body, ContentType) && Body.size() > MailIconMinSiteIcon) return true;
        Body.clear();
        if (URL.contains(QLatin1String("http://www."))) return false;
        return Get(QStringLiteral("http://www.") + URL.mid(7), 5000, Body, ContentType) && !Body.isEmpty();
    }

    // The icon link of a page's head: PNG links first, then ICO, then any;
    // 16×16 only when nothing else qualifies in that scan.
    static QString IconLink(const QByteArray& Page) {
        // Splitting at ">" leaves about one tag per piece, without its closing bracket. The piece
        // with "</head" is the last one kept, so links in the body are not considered.
        QStringList pieces;
        for (const QString& piece : QString::fromUtf8(Page).split(u'>')) {
            pieces << piece;
            if (piece.toLower().contains(QLatin1String("</head"))) break;
        }
        auto qualifies = [](const QString& lower) {
            return lower.contains(QLatin1String("<link")) &&
                   (lower.contains(QLatin1String("rel=\"icon\"")) ||
                    lower.contains(QLatin1String("rel=\"shortcut icon\"")) || lower.contains(QLatin1String("rel=icon"))) &&
                   lower.contains(QLatin1String("href="));
        };
        // Each scan walks all the pieces, and a later one runs only if those before it found
        // nothing; a PNG link thus beats an ICO link wherever they stand.
        const std::function<bool(const QString&)> scans[] = {
            [](const QString& l) { return l.contains(QLatin1String(".png")) || l.contains(QLatin1String("/png")); },
            [](const QString& l) { return l.contains(QLatin1String(".ico")); },
            [](const QString&) { return true; },
        };
        QString candidate;
        for (const auto& scan : scans) {
            if (!candidate.isEmpty()) break;
            // Read from the end, so the last fitting link of the head wins.
            for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
                const QString lower = pieces[i].toLower();
                if (!qualifies(lower) || !scan(lower)) continue;
                const qsizetype at = lower.indexOf(QLatin1String("href="));
                candidate = pieces[i].mid(at + 5);
                // The candidate still holds the rest of its tag, so a sizes="16x16" behind the
                // address is seen too. Such a link is kept while the loop goes on, and an earlier
                // fitting link replaces it.
                if (!candidate.contains(QLatin1String("16x16"))) break;
            }
        }
        if (candidate.isEmpty()) return candidate;
        // From here the rest of the tag is cut down to the address: "/a.png" sizes="32x32" loses
        // its opening quote, then all from the blank on, then the closing quote, leaving /a.png.
        if (candidate.startsWith(u'"')) candidate.remove(0, 1);
        const qsizetype blank = candidate.indexOf(u' ');
        if (blank >= 0) candidate.truncate(blank);
        if (candidate.endsWith(u'>')) candidate.chop(1);
        if (candidate.endsWith(u'"')) candidate.chop(1);
        // A tag closed without a blank, as in href="/a.png"/, still ends in a quote and a slash at
        // this point.
        if (candidate.endsWith(QLatin1String("\"/"))) candidate.chop(2);
        // "//cdn.example.org/i.png" names a host without a scheme and has to be completed before
        // the slash test below, which would take it for a path.
        if (candidate.startsWith(QLatin1String("//"))) candidate.prepend(QLatin1String("http:"));
        // "img/a.png" becomes "/img/a.png". FromSite relies on this: a result is either empty,
        // begins with "http", or is a path it can append to the host.
        if (!candidate.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && !candidate.startsWith(u'/'))
            candidate.prepend(u'/');
        return candidate;
    }

    // Tries the sources in a fixed order and returns the first that delivers: an absolute link
    // from the page, the link path or /favicon.ico on the host, then the shortened domain. An
    // empty result means that none did.
    QByteArray FromSite(bool Service) const {
        const qsizetype at = EMail.indexOf(u'@');
        if (at < 0) return QByteArray();
        const QString domain = EMail.mid(at + 1);
        // Entries are trimmed here because the setting is split at commas only, so "a.org, b.org"
        // leaves a blank before the second.
        for (const QString& d : Settings.NoSiteDomains)
            if (d.trimmed().compare(domain, Qt::CaseInsensitive) == 0) return QByteArray();
        // A personal sender gets the site's icon only if the name resembles the domain: equal, or
        // sharing four characters in a row when both have at least five. "acme billing" fits
        // acme.com through "acme"; "anna smith" shares no such run with example.org and gets
        // nothing.
        if (!Service) {
            bool fits = Source == domain;
            if (!fits && Source.size() >= 5 && domain.size() >= 5)
                for (qsizetype i = 0; i + 4 <= Source.size() && !fits; ++i)
                    fits = domain.contains(Source.mid(i, 4));
            if (!fits) return QByteArray();
        }
        const QString site = domain.startsWith(QLatin1String("http")) ? domain : QStringLiteral("http://") + domain;
        QByteArray page;
        const bool havePage = Get(site, 5000, page);
        if (Stopped()) return QByteArray();
        QString candidate = havePage ? IconLink(page) : QString();
        QByteArray body;
        if (candidate.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
            // A link the page names itself is accepted at any size above zero and without a look
            // at its content type.
            if (Get(candidate, 5000, body) && !body.isEmpty()) return body;
            if (!candidate.contains(QLatin1String("http://www.")) && candidate.size() > 7 &&
                Get(QStringLiteral("http://www.") + candidate.mid(7), 5000, body) && !body.isEmpty())
                return body;
            // A full address cannot be appended to the host, so once it has failed the next
            // attempt has to use /favicon.ico.
            candidate.clear();
        }
        QString host = QUrl(site).host();
        if (host.isEmpty()) host = domain;
        // First attempt: the page's own host.
        QByteArray type;
        const QString first = QStringLiteral("http://") + host +
                              (candidate.isEmpty() ? QStringLiteral("/favicon.ico") : candidate);
        // The type test turns away HTML pages that a site sends with a success status in place of
        // a missing icon.
        if (GetSite(first, body, &type) && type.startsWith("image")) return body;
        if (Stopped()) return QByteArray();
        // Second attempt: the last two labels of the host.
        QStringList labels = host.split(u'.');
        // "mail.shop.example.org" is shortened to "example.org"; a host of one or two labels stays
        // as it is.
        if (labels.size() > 2) labels = labels.mid(labels.size() - 2);
        const QString base = QStringLiteral("http://") + labels.join(u'.');
        QBuffer found;
        found.open(QIODevice::ReadWrite);
        DownloadSiteIcon(base, found);
        if (found.data().size() > MailIconMinSiteIcon) return found.data();
        // No content type is asked for here; bytes that are no picture are turned away later, when
        // ApplyPicture decodes them.
        if (GetSite(base + QStringLiteral("/favicon.ico"), body, nullptr)) return body;
        return QByteArray();
    }

    QByteArray Run() const {
        // The empty result is recorded as a try, so the address rests for the usual period.
        if (EMail.startsWith(QLatin1String("info@")) && Source.contains(QLatin1String("via info"))) return QByteArray();
        const bool service = TMailIconList::IsServiceAddress(EMail);
        if (!service && !Settings.AvatarHost.isEmpty()) {
            // The avatar service finds a person by the hash of the lower-cased address, and the
            // list's addresses already are lower-cased. With d=404 it answers an unknown hash with
            // an error status instead of a default picture, and Get treats that as a failure.
            const QString url = QStringLiteral("https://") + Settings.AvatarHost + QStringLiteral("/avatar/") +
                                SHA256Hex(EMail).toLower() + QStringLiteral(".png?d=404");
            QByteArray body;
            // One second is allowed here against five for sites, so a slow avatar service does not
            // hold up the site lookup for long.
            if (Get(url, 1000, body) && !body.isEmpty()) return body;
        }
        if (Stopped()) return QByteArray();
        return FromSite(service);
    }
};

// Carries one fetch through the pool. It uses the list pointer only to post the result and touches
// no icon itself.
class TMailIconFetchTask : public QRunnable {
public:
    TMailIconFetchTask(TMailIconFetch Fetch, TMailIconList* List) : FFetch(std::move(Fetch)), FList(List) {}
    void run() override {
        QByteArray data;
        try {
            data = FFetch.Run();
        } catch (const std::exception& e) {
            LogDiagnosticLine(QStringLiteral("MailIcons"),
                              QStringLiteral("Fetching the icon of %1 failed: %2")
                                  .arg(FFetch.EMail, QString::fromUtf8(e.what())));
        }
        // The store waits for its pool before it goes, so it is there; its
        // end also drops the queued call.
        if (FFetch.Stop->load()) return;
        // Copied into locals because the pool deletes the task after run, while the posted call
        // executes later.
        TMailIconList* list = FList;
        const QString email = FFetch.EMail;
        QMetaObject::invokeMethod(
            list, [list, email, data] { list->FetchDone(email, data); }, Qt::QueuedConnection);
    }

private:
    TMailIconFetch FFetch;
    TMailIconList* FList;
};

} // namespace

// --- TMailIcon ------------------------------------------------------------------

TMailIcon::TMailIcon(TMailIconList& List)
    : FList(&List), FidMailIcon(RandomIDFrom(1)),
      FColor(qRgb(25 + RandomInt31() % 200, 25 + RandomInt31() % 200, 25 + RandomInt31() % 200)) {}

TMailIcon::~TMailIcon() = default;

// "anna b. smith" gives "AB", and "(acme) -x 7up" gives "A7": the first word is searched for a
// letter or digit, later words count only by their first character. An empty Source gives no
// initials, which leaves a plain disc.
QString TMailIcon::Initials() const {
    const QStringList words = FSource.split(u' ', Qt::SkipEmptyParts);
    QString result;
    qsizetype next = 1;
    if (!words.isEmpty())
        for (QChar c : words[0])
            if (c.isLetterOrNumber()) {
                result += c.toUpper();
                break;
            }
    for (qsizetype i = next; i < words.size(); ++i)
        if (words[i].at(0).isLetterOrNumber()) {
            result += words[i].at(0).toUpper();
            break;
        }
    return result;
}

// Setting the modified flag makes Store write the new time, so the waiting period also holds after
// a restart.
void TMailIcon::MarkTried() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Bytes that cannot be decoded leave the present picture in place; only the time of the try
// changes.
bool TMailIcon::ApplyPicture(const QByteArray& Data) {
    const QImage image = MailIconDecode(Data);
    if (image.isNull()) {
        MarkTried();
        return false;
    }
    FIcon = image;
    // The cached pixmaps were painted from the old picture or the initials and would otherwise go
    // on being shown.
    FCache.clear();
    FLastChanged = TDateTime::Now();
    FModified = true;
    return true;
}

void TMailIcon::DrawIcon(QPainter& Canvas, const QRect& Rect, bool NoImage) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    QString key = QStringLiteral("%1_%2").arg(Rect.width()).arg(Rect.height());
    // The forced initials need a key of their own, with the name in it: "32_32" and "32_32_anna
    // smith" can both be cached.
    if (NoImage) key += u'_' + FSource;
    auto cached = FCache.find(key);
    if (cached == FCache.end()) {
        QImage image(Rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents; without the fill, stray pixels would show around
        // the disc.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF whole(0, 0, Rect.width(), Rect.height());
        if (NoImage || FIcon.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(FColor));
            p.drawEllipse(whole);
            QFont font = QApplication::font();
            const QString family = QStringLiteral("Segoe UI");
            font.setFamily(QFontDatabase::families().contains(family) ? family : QApplication::font().family());
            // Weighted brightness from 0 to 1 decides the text colour: a grey of 200 gives 0.78
            // and black letters, a grey of 100 gives 0.39 and white ones.
            const double brightness =
                (0.299 * qRed(FColor) + 0.587 * qGreen(FColor) + 0.114 * qBlue(FColor)) / 255.0;
            p.setPen(brightness >= 0.6 ? Qt::black : Qt::white);
            DrawInitialsInDisc(p, whole, Initials(), font);
        } else {
            const QImage& pic = FIcon;
            // One corner that is not fully opaque suffices to treat the picture as having a shape
            // of its own, and it is then drawn unclipped.
            const bool opaqueCorners = qAlpha(pic.pixel(0, 0)) == 255 && qAlpha(pic.pixel(pic.width() - 1, 0)) == 255 &&
                                       qAlpha(pic.pixel(0, pic.height() - 1)) == 255 &&
                                       qAlpha(pic.pixel(pic.width() - 1, pic.height() - 1)) == 255;
            if (opaqueCorners) {
                // Square pictures are shown round.
                QPainterPath circle;
                circle.addEllipse(whole);
                p.setClipPath(circle);
            }
            p.drawImage(whole, pic);
        }
        // Painting has to end before the image is converted to a pixmap.
        p.end();
        cached = FCache.emplace(key, QPixmap::fromImage(image)).first;
    }
    Canvas.drawPixmap(Rect.topLeft(), cached->second);
    // Runs after the drawing, so the caller has the present icon or initials at once. The two
    // flags keep an address from being queued again while it waits or is being fetched.
    if (!NoImage && !OfflineMode.load() && !FFetching && !FToTryToFetch &&
        TDateTime::Now().Value() - FLastChanged.Value() > MailIconRetryDays) {
        FToTryToFetch = true;
        FList->Enqueue(*this);
    }
}

// --- TMailIconList ------------------------------------------------------------------

TMailIconFetchSettings MailIconSettings() {
    TMailIconFetchSettings s;
    s.AvatarHost = QStringLiteral("gravatar.com");
    s.NoSiteDomains = {QStringLiteral("gmail.com"), QStringLiteral("outlook.com"), QStringLiteral("yahoo.com")};
    // Without a settings file the defaults above stand.
    if (const TMemIniFile* ini = SettingsIni()) {
        // An empty host makes Run skip the avatar service.
        s.AvatarHost = ini->ReadString(QStringLiteral("MailIcons"), QStringLiteral("AvatarHost"), s.AvatarHost).trimmed();
        const QString domains = ini->ReadString(QStringLiteral("MailIcons"), QStringLiteral("NoSiteDomains"));
        // A blank list keeps the default domains; a filled one replaces them rather than adding to
        // them.
        if (!domains.trimmed().isEmpty()) s.NoSiteDomains = domains.split(u',', Qt::SkipEmptyParts);
    }
    return s;
}

TMailIconList::TMailIconList(TDB& DB, QObject* Parent)
    : QObject(Parent), Settings(MailIconSettings()), FDB(&DB), FTimer(new QTimer(this)),
      FPool(std::make_unique<QThreadPool>()), FStop(std::make_shared<std::atomic<bool>>(false)) {
    FPool->setMaxThreadCount(MaxFetches);
    FTimer->setInterval(MailIconTickMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    TSQL* sql = FDB->ExecReadSQL(
        QStringLiteral("select idMailIcon,LastChanged,Icon,EMail,Source,Color from MailIconView order by EMail"));
    while (!sql->Eof()) {
        // The same trimming and lower-casing as in FindIcon and Peek, or stored icons would not be
        // found again.
        const QString email = sql->Fields(3).AsString().trimmed().toLower();
        // If two rows come down to the same address, the first one read is kept.
        if (!email.isEmpty() && !FItems.count(email)) {
            auto icon = std::make_unique<TMailIcon>(*this);
            // Replaces the random id given by the constructor, so that Store updates this row
            // instead of adding another.
            icon->FidMailIcon = sql->Fields(0).AsInteger();
            icon->FLastChanged = sql->Fields(1).IsNull() ? TDateTime() : sql->Fields(1).AsDateTime();
            if (!sql->Fields(2).IsNull()) icon->FIcon = MailIconDecode(sql->Fields(2).AsBytes());
            icon->FEMail = email;
            icon->FSource = sql->Fields(4).AsString();
            // A row without a colour keeps the random one from the constructor.
            if (!sql->Fields(5).IsNull()) icon->FColor = MailIconColorFromStored(sql->Fields(5).AsInteger());
            // New icons start as modified; one just loaded equals its row and needs no writing.
            icon->FModified = false;
            FItems.emplace(email, std::move(icon));
        }
        sql->Next();
    }
    sql->Close();
}

TMailIconList::~TMailIconList() {
    FTimer->stop();
    FPending.clear();
    // The fetches see the flag at their next progress report; waiting keeps
    // no thread running past the store (and the program).
    FStop->store(true);
    // Has to come before the members go, since running tasks still post to this object.
    FPool->waitForDone();
    // An exception leaving a destructor would end the program, so a failed save is only logged.
    try {
        Store();
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("MailIcons"),
                          QStringLiteral("The sender icons could not be stored: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TMailIconList::Store() {
    // Looks first whether there is anything to write, so an unchanged store opens no write
    // transaction.
    bool any = false;
    for (const auto& [email, icon] : FItems)
        if (icon->FModified && email.size() <= MailIconEMailWidth) any = true;
    if (!any) return;
    TWriteTransaction tr(*FDB);
    TSQL& update = *FDB->PrepareWriteSQL(
        1, QStringLiteral("update MailIconView set LastChanged=:P0,Icon=:P1,EMail=:P2,Source=:P3,Color=:P4 "
                          "where idMailIcon=:P5"));
    TSQL& insert = *FDB->PrepareWriteSQL(
        1, QStringLiteral("insert into MailIconView (LastChanged,Icon,EMail,Source,Color,idMailIcon) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    // Both statements number their parameters alike, with the id last, so one function can fill
    // either.
    auto bind = [](TSQL& s, const TMailIcon& icon) {
        auto& p = s.Params();
        p[0].SetAsDateTime(icon.FLastChanged);
        const QByteArray png = MailIconPNG(icon.FIcon);
        if (png.isEmpty())
            p[1].SetIsNull(true);
        else
            p[1].SetAsBytes(png);
        p[2].SetAsString(icon.FEMail);
        p[3].SetAsString(icon.FSource.left(MailIconEMailWidth));
        p[4].SetAsInteger(MailIconColorToStored(icon.FColor));
        p[5].SetAsInteger(icon.FidMailIcon);
        s.ExecQuery();
    };
    for (const auto& [email, icon] : FItems) {
        // Addresses too long for the column live in memory only.
        if (!icon->FModified || email.size() > MailIconEMailWidth) continue;
        bind(update, *icon);
        // No row touched by the update means that the icon is new, and the same values are
        // inserted.
        if (update.RowsAffected() == 0) bind(insert, *icon);
        icon->FModified = false;
    }
    tr.Commit();
}

// Index must lie between 0 and Count() - 1, which is not checked. The map is walked from its
// start, so the cost grows with the index.
TMailIcon* TMailIconList::Get(qsizetype Index) const {
    auto it = FItems.begin();
    std::advance(it, Index);
    return it->second.get();
}

TMailIcon* TMailIconList::Peek(const QString& EMail) const {
    const auto it = FItems.find(EMail.trimmed().toLower());
    return it == FItems.end() ? nullptr : it->second.get();
}

// The store keeps ownership of the returned icon. Its address stays the same when others are
// added, because the map holds pointers.
TMailIcon* TMailIconList::FindIcon(const QString& EMail, const QString& Name) {
    const QString email = EMail.trimmed().toLower();
    auto it = FItems.find(email);
    if (it == FItems.end()) {
        auto icon = std::make_unique<TMailIcon>(*this);
        icon->FEMail = email;
        it = FItems.emplace(email, std::move(icon)).first;
    }
    TMailIcon* icon = it->second.get();
    QString source = MailIconWords(Name);
    if (source.isEmpty()) source = MailIconWords(email);
    if (source.isEmpty()) source = email;
    // A new name alone does not mark the icon modified; it is written with the next change that
    // does.
    icon->FSource = source;
    return icon;
}

void TMailIconList::Enqueue(TMailIcon& Icon) {
    // The address is queued rather than a pointer, and Tick looks the icon up again.
    FPending.push_back(Icon.FEMail);
    if (!FTimer->isActive()) FTimer->start();
}

void TMailIconList::Tick() {
    // The timer stops only on a tick that finds the queue empty; Enqueue starts it again.
    if (FPending.empty()) {
        FTimer->stop();
        return;
    }
    // With 12 addresses waiting and none running, one tick starts 10; the other two wait until
    // FetchDone has lowered the count.
    while (FRunning < MaxFetches && !FPending.empty()) {
        const QString email = FPending.front();
        FPending.pop_front();
        TMailIcon* icon = Peek(email);
        if (!icon) continue;
        icon->FToTryToFetch = false;
        if (icon->FFetching) continue;
        // The modified flag is left alone here, so for an unchanged stored icon a fetch cut off by
        // closing leaves the old time in the database, and the address can be tried again next
        // time.
        icon->FLastChanged = TDateTime::Now();
        icon->FFetching = true;
        // Counted up here and down in FetchDone, both on the user-interface thread, so a plain int
        // will do.
        ++FRunning;
        auto* task = new TMailIconFetchTask(TMailIconFetch{icon->FEMail, icon->FSource, Settings, FStop}, this);
        task->setAutoDelete(true);
        FPool->start(task);
    }
}

void TMailIconList::FetchDone(const QString& EMail, const QByteArray& Data) {
    // Released before the lookup, so the slot becomes free even if no icon is found.
    --FRunning;
    TMailIcon* icon = Peek(EMail);
    if (!icon) return;
    icon->FFetching = false;
    if (Data.isEmpty()) {
        icon->MarkTried();
        return;
    }
    if (icon->ApplyPicture(Data) && OnIconLoaded) OnIconLoaded(*icon);
}

bool TMailIconList::IsServiceAddress(const QString& EMail) {
    const QString e = EMail.toLower();
    for (const char* word : {"no-reply", "noreply", "support", "sales", "service"})
        if (e.contains(QLatin1String(word))) return true;
    for (const char* start : {"email@", "e-mail@", "info@", "hello@", "report@"})
        if (e.startsWith(QLatin1String(start))) return true;
    const qsizetype at = e.indexOf(u'@');
    // Without this test an empty part before the "@" would count as contained in the domain.
    if (at <= 0) return false;
    return e.mid(at + 1).contains(e.left(at));
}

// --- the program's store ----------------------------------------------------------

namespace {

// Members are destroyed in reverse order, so the list, which still stores through the connection,
// goes before it.
struct TProgramMailIcons {
    std::unique_ptr<TDB> Connection;
    std::unique_ptr<TMailIconList> List;
    // Kept outside the list, so it can be set before the store exists and remains after the store
    // is freed.
    std::function<void()> Loaded;
};

TProgramMailIcons& ProgramIcons() {
    static TProgramMailIcons icons;
    return icons;
}

} // namespace

TMailIconList* ProgramMailIcons() {
    TProgramMailIcons& p = ProgramIcons();
    if (p.List) return p.List.get();
    // Without a main database nothing is remembered, and the next call tries again.
    TDatabase* main = MainDatabase();
    if (!main) return nullptr;
    try {
        p.Connection = CloneDB(static_cast<TDB&>(*main));
        p.List = std::make_unique<TMailIconList>(*p.Connection);
        // Reads Loaded at each call, so a callback set or replaced later takes effect without
        // touching the list.
        p.List->OnIconLoaded = [](TMailIcon&) {
            if (ProgramIcons().Loaded) ProgramIcons().Loaded();
        };
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("MailIcons"),
                          QStringLiteral("The sender icons could not be loaded: %1").arg(QString::fromUtf8(e.what())));
        p.List.reset();
        p.Connection.reset();
    }
    return p.List.get();
}

void FreeProgramMailIcons() {
    TProgramMailIcons& p = ProgramIcons();
    // The list goes first: its destructor waits for the fetches and writes the changed icons
    // through the connection closed below.
    p.List.reset();
    if (p.Connection) {
        try {
            p.Connection->Close();
        } catch (const std::exception&) {
            // The connection goes with the store either way.
        }
    }
    p.Connection.reset();
}

void DrawProgramSenderIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                           bool InitialsOnly) {
    TMailIconList* list = ProgramMailIcons();
    // Without a store nothing is painted, not even initials.
    if (!list) return;
    list->FindIcon(Address, Name)->DrawIcon(Canvas, Rect, InitialsOnly);
}

void SetProgramMailIconLoaded(std::function<void()> Loaded) {
    ProgramIcons().Loaded = std::move(Loaded);
}

void RegisterProgramMailIcons() {
    TDBEvents::RegisterEvent(dbeStopThreads, &FreeProgramMailIcons);
}
