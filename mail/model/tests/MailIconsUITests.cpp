// Sender icons drawn offscreen: initials circles, pictures fetched from a
// loopback avatar service and loopback company sites (reached under their
// own names through the HTTP client's test connect-to map), the retry and
// concurrency rules, offline mode, and the icons stored and read back.
#include "core/db/DB.h"
#include "core/settings/FileServices.h"
#include "core/utils/Hashes.h"
#include "core/web/HTTPClient.h"
#include "mail/model/MailIcons.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "testing/LoopbackPeers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::MailModelDBTest;

QByteArray EncodedImage(const QImage& Image, const char* Format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    EXPECT_TRUE(writer.write(Image)) << Format;
    return buffer.data();
}

QImage Solid(int Size, QRgb Color) {
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// Noise does not compress: the file stays above the size a site's error
// page would have.
QImage Noisy(int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) image.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), 200));
    return image;
}

HttpResponse Image(const QByteArray& Data, const QByteArray& Type) {
    HttpResponse r;
    r.Body = Data;
    r.Headers = {{"Content-Type", Type}};
    return r;
}

bool WaitFor(const std::function<bool()>& Done, int Ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > Ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int PortOf(const QString& URL) {
    return QUrl(URL).port();
}

class MailIconsUITest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Identity = vexatest::MakeTlsIdentityForName(Folder.Path(), "avatars.test");
        SavedCA = THTTPClient::DefaultCAFile();
        THTTPClient::SetDefaultCAFile(Identity.CAFile);
        Avatars = std::make_unique<vexatest::HttpServer>(Identity, [this](const HttpRequest& r) {
            std::lock_guard lock(Mutex);
            const auto it = AvatarFiles.find(r.Path());
            return it == AvatarFiles.end() ? HttpResponse{404} : Image(it->second, "image/png");
        });
        Sites = std::make_unique<vexatest::HttpServer>([this](const HttpRequest& r) {
            std::lock_guard lock(Mutex);
            const QByteArray host = r.Header("Host");
            const auto it = SiteFiles.find(host.left(host.indexOf(':') < 0 ? host.size() : host.indexOf(':')) +
                                           r.Path());
            if (it == SiteFiles.end()) return HttpResponse{404};
            return Image(it->second.first, it->second.second);
        });
        const QString avatar = QStringLiteral("127.0.0.1:%1").arg(PortOf(Avatars->URL()));
        const QString site = QStringLiteral("127.0.0.1:%1").arg(PortOf(Sites->URL()));
        THTTPClient::SetTestConnectTo({{QStringLiteral("avatars.test:443"), avatar},
                                       {QStringLiteral("acmeworks.example:80"), site},
                                       {QStringLiteral("www.acmeworks.example:80"), site},
                                       {QStringLiteral("icocorp.example:80"), site},
                                       {QStringLiteral("www.icocorp.example:80"), site},
                                       {QStringLiteral("gmail.com:80"), site}});
        List = NewList();
    }
    void TearDown() override {
        List.reset();
        THTTPClient::SetTestConnectTo({});
        THTTPClient::SetDefaultCAFile(SavedCA);
        Avatars.reset();
        Sites.reset();
        OfflineMode = false;
        TDateTime::ReleaseClockForTesting();
        MailModelDBTest::TearDown();
    }
    std::unique_ptr<TMailIconList> NewList() {
        auto list = std::make_unique<TMailIconList>(*DB);
        list->Settings.AvatarHost = QStringLiteral("avatars.test");
        list->OnIconLoaded = [this](TMailIcon& Icon) { Loaded << Icon.EMail(); };
        return list;
    }
    void Avatar(const QString& EMail, const QByteArray& Data) {
        std::lock_guard lock(Mutex);
        AvatarFiles["/avatar/" + SHA256Hex(EMail.toLower()).toLower().toLatin1() + ".png"] = Data;
    }
    void SiteFile(const QByteArray& HostPath, const QByteArray& Data, const QByteArray& Type) {
        std::lock_guard lock(Mutex);
        SiteFiles[HostPath] = {Data, Type};
    }
    QImage Draw(TMailIcon& Icon, int Size = 32, bool NoImage = false) {
        QImage canvas(Size, Size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        Icon.DrawIcon(p, QRect(0, 0, Size, Size), NoImage);
        p.end();
        return canvas;
    }
    // Draws the icon (which asks for a fetch) and waits for that fetch.
    void Fetch(TMailIcon& Icon) {
        Draw(Icon);
        ASSERT_TRUE(WaitFor([&] { return !Icon.ToTryToFetch() && !Icon.Fetching(); })) << Icon.EMail().toStdString();
    }
    QStringList SitePaths() const {
        QStringList paths;
        for (const HttpRequest& r : Sites->Requests()) paths << QString::fromLatin1(r.Header("Host").split(':')[0] + r.Path());
        return paths;
    }

    vexatest::TempFolder Folder;
    vexatest::TlsIdentity Identity;
    QString SavedCA;
    std::mutex Mutex;
    std::map<QByteArray, QByteArray> AvatarFiles;
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> SiteFiles;
    std::unique_ptr<vexatest::HttpServer> Avatars, Sites;
    std::unique_ptr<TMailIconList> List;
    QStringList Loaded;
};

TEST_F(MailIconsUITest, initialsOfTheNameOrTheAddress) {
    const struct {
        const char* Name;
        const char* Address;
        const char* Initials;
        const char* Source;
    } cases[] = {
        {"Anna  Berg", "a@x.org", "AB", "anna berg"},
        {"anna", "a@x.org", "A", "anna"},
        {"  ..anna (berg) 2nd", "a@x.org", "A2", "..anna (berg) 2nd"},
        {"'Bob' Smith", "b@x.org", "BS", "'bob' smith"},
        {"", "Zed@X.org", "Z", "zed@x.org"},
        {"   ", "q@x.org", "Q", "q@x.org"},
        {"...", "q2@x.org", "", "..."},
    };
    for (const auto& c : cases) {
        TMailIcon* icon = List->FindIcon(QString::fromUtf8(c.Address), QString::fromUtf8(c.Name));
        EXPECT_EQ(icon->Source(), QString::fromUtf8(c.Source)) << c.Name;
        EXPECT_EQ(icon->Initials(), QString::fromUtf8(c.Initials)) << c.Name;
    }
    // A new icon: a colour of 25..224 per channel, never tried, to be stored.
    TMailIcon* icon = List->FindIcon(QStringLiteral("new@x.org"), QStringLiteral("New Person"));
    for (int channel : {qRed(icon->Color()), qGreen(icon->Color()), qBlue(icon->Color())}) {
        EXPECT_GE(channel, 25);
        EXPECT_LE(channel, 224);
    }
    EXPECT_EQ(icon->LastChanged().Value(), 0.0);
    EXPECT_TRUE(icon->Modified());
    EXPECT_EQ(List->FindIcon(QStringLiteral("NEW@x.org"), QString()), icon) << "one icon per address";

    const QImage drawn = Draw(*icon, 32, true);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "a circle leaves the corners empty";
    EXPECT_EQ(qAlpha(drawn.pixel(2, 16)), 255);
    if (!QFontDatabase::families().isEmpty()) {
        // The letters are black on a light circle and white on a dark one.
        const QRgb c = icon->Color();
        const bool light = (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0 >= 0.6;
        int dark = 0, bright = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) {
                const QRgb p = drawn.pixel(x, y);
                if (qRed(p) < 20 && qGreen(p) < 20 && qBlue(p) < 20) ++dark;
                if (qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235) ++bright;
            }
        EXPECT_GT(light ? dark : bright, 0);
        EXPECT_EQ(light ? bright : dark, 0);
    }
}

TEST_F(MailIconsUITest, wideInitialsStayInsideTheirCircleAtEverySize) {
    for (const char* name : {"Wanda Moore", "Will Wu", "Ian Ill"}) {
        TMailIcon* icon = List->FindIcon(QStringLiteral("%1@x.org").arg(QString::fromLatin1(name).left(2)),
                                         QString::fromLatin1(name));
        for (const int size : {16, 24, 32, 48, 96}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(name)).arg(size).toStdString());
            const QImage drawn = Draw(*icon, size, true);
            const double r = size / 2.0;
            int outside = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (std::hypot(x + 0.5 - r, y + 0.5 - r) > r + 1.0 && qAlpha(drawn.pixel(x, y)) != 0) ++outside;
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST_F(MailIconsUITest, anAvatarIsFetchedOnceAndDrawnRound) {
    const QString ann = QStringLiteral("Ann@Private.example");
    Avatar(ann, EncodedImage(Solid(8, qRgb(250, 0, 0)), "png"));
    TMailIcon* icon = List->FindIcon(ann, QStringLiteral("Ann"));
    // The first drawing shows the initials and asks for the picture.
    const QImage first = Draw(*icon);
    EXPECT_TRUE(icon->ToTryToFetch());
    EXPECT_NE(first.pixel(16, 16), qRgb(250, 0, 0));
    Fetch(*icon);
    EXPECT_EQ(Loaded, QStringList{QStringLiteral("ann@private.example")});
    ASSERT_EQ(Avatars->RequestCount(), 1);
    const HttpRequest asked = Avatars->Requests()[0];
    EXPECT_EQ(asked.Path(), "/avatar/" + SHA256Hex(QStringLiteral("ann@private.example")).toLower().toLatin1() + ".png");
    EXPECT_EQ(asked.Query(), QByteArray("d=404"));
    const QImage drawn = Draw(*icon);
    EXPECT_EQ(drawn.pixel(16, 16), qRgb(250, 0, 0));
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "square pictures are drawn round";
    EXPECT_EQ(Sites->RequestCount(), 0);
    // Found: drawing again fetches nothing.
    Draw(*icon);
    EXPECT_FALSE(icon->ToTryToFetch());
    EXPECT_EQ(List->PendingFetches(), 0);
}

TEST_F(MailIconsUITest, aCompanySiteGivesItsIconByTheLinkRules) {
    const QByteArray big = EncodedImage(Noisy(48), "png");
    ASSERT_GT(big.size(), 1000);
    SiteFile("acmeworks.example/",
             "<html><head><title>Acme</title>"
             "<link rel=\"icon\" sizes=\"16x16\" href=\"/small-16x16.png\">"
             "<link rel=\"shortcut icon\" href=\"/favicon.ico\">"
             "<link rel=\"icon\" type=\"image/png\" href=\"/touch.png\" />"
             "</head><body><link rel=\"icon\" href=\"/after-head.png\"></body></html>",
             "text/html");
    SiteFile("acmeworks.example/touch.png", big, "image/png");
    TMailIcon* icon = List->FindIcon(QStringLiteral("jane@acmeworks.example"), QStringLiteral("Acme Works"));
    Fetch(*icon);
    EXPECT_EQ(Loaded, QStringList{QStringLiteral("jane@acmeworks.example")});
    EXPECT_EQ(icon->Icon().size(), QSize(48, 48));
    EXPECT_EQ(SitePaths(), (QStringList{QStringLiteral("acmeworks.example/"), QStringLiteral("acmeworks.example/touch.png")}));
    EXPECT_EQ(Avatars->RequestCount(), 1) << "the avatar service is asked first";

    // A service address goes to the site at once.
    TMailIcon* sales = List->FindIcon(QStringLiteral("sales@acmeworks.example"), QString());
    Fetch(*sales);
    EXPECT_EQ(Avatars->RequestCount(), 1);
    EXPECT_EQ(sales->Icon().size(), QSize(48, 48));
    EXPECT_EQ(Sites->RequestCount(), 4);

    // A name that shares nothing with the domain asks the site nothing.
    TMailIcon* stranger = List->FindIcon(QStringLiteral("pat@acmeworks.example"), QStringLiteral("Pat Doe"));
    Fetch(*stranger);
    EXPECT_EQ(Sites->RequestCount(), 4);
    EXPECT_TRUE(stranger->Icon().isNull());
}

TEST_F(MailIconsUITest, aWindowsIconBecomesPNGAndSurvivesTheStore) {
    const QByteArray ico = EncodedImage(Noisy(32), "ico");
    ASSERT_GT(ico.size(), 1000);
    SiteFile("icocorp.example/", "<html><head><link rel=\"shortcut icon\" href=\"/favicon.ico\"></head></html>",
             "text/html");
    SiteFile("icocorp.example/favicon.ico", ico, "image/x-icon");
    TMailIcon* icon = List->FindIcon(QStringLiteral("info@icocorp.example"), QStringLiteral("Icocorp"));
    Fetch(*icon);
    EXPECT_EQ(icon->Icon().size(), QSize(32, 32));
    const QString longAddress = QString(195, u'x') + QStringLiteral("@y.org");
    List->FindIcon(longAddress, QString());
    const QRgb color = icon->Color();
    List.reset();
    const QByteArray stored = DB->ReadFieldAsString(QStringLiteral("select count(*) from MailIconView")).toLatin1();
    EXPECT_EQ(stored, QByteArray("1")) << "the address beyond the column stays in memory";
    TSQL* sql = DB->ExecReadSQL(QStringLiteral("select Icon from MailIconView"));
    const QByteArray blob = sql->Fields(0).AsBytes();
    sql->Close();
    EXPECT_TRUE(blob.startsWith("\x89PNG")) << "stored as PNG";
    auto reloaded = NewList();
    TMailIcon* again = reloaded->Peek(QStringLiteral("info@icocorp.example"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Icon().size(), QSize(32, 32));
    EXPECT_EQ(again->Color(), color);
    EXPECT_FALSE(again->Modified());
    EXPECT_NE(again->LastChanged().Value(), 0.0);
}

TEST_F(MailIconsUITest, anEndlessPageWithoutHeadFallsBackToTheFavicon) {
    // Beyond the 1 MiB read the page counts as not fetched.
    SiteFile("icocorp.example/", QByteArray(3 << 20, 'a'), "text/html");
    SiteFile("icocorp.example/favicon.ico", EncodedImage(Noisy(32), "ico"), "image/x-icon");
    TMailIcon* icon = List->FindIcon(QStringLiteral("report@icocorp.example"), QString());
    Fetch(*icon);
    EXPECT_EQ(icon->Icon().size(), QSize(32, 32));
    EXPECT_EQ(SitePaths(),
              (QStringList{QStringLiteral("icocorp.example/"), QStringLiteral("icocorp.example/favicon.ico")}));
}

TEST_F(MailIconsUITest, freeMailWithoutAvatarGetsNothingAndWaitsThreeDays) {
    TMailIcon* icon = List->FindIcon(QStringLiteral("someone@gmail.com"), QStringLiteral("Gmail"));
    Fetch(*icon);
    EXPECT_EQ(Avatars->RequestCount(), 1);
    EXPECT_EQ(Sites->RequestCount(), 0);
    EXPECT_TRUE(Loaded.isEmpty());
    EXPECT_TRUE(icon->Modified());
    const TDateTime tried = icon->LastChanged();
    EXPECT_NE(tried.Value(), 0.0);
    // Not again before three days have passed.
    TDateTime::SetClockForTesting(TDateTime(tried.Value() + 2.9));
    Draw(*icon);
    EXPECT_FALSE(icon->ToTryToFetch());
    TDateTime::SetClockForTesting(TDateTime(tried.Value() + 3.1));
    Draw(*icon);
    EXPECT_TRUE(icon->ToTryToFetch());
    TDateTime::ReleaseClockForTesting();
}

TEST_F(MailIconsUITest, tenFetchesRunAtOnceAndNoneOffline) {
    OfflineMode = true;
    TMailIcon* offline = List->FindIcon(QStringLiteral("off@line.example"), QString());
    Draw(*offline);
    EXPECT_FALSE(offline->ToTryToFetch());
    EXPECT_EQ(List->PendingFetches(), 0);
    OfflineMode = false;

    Avatars->SetHandler([](const HttpRequest&) {
        HttpResponse r{404};
        r.StallBeforeMs = 300;
        return r;
    });
    std::vector<TMailIcon*> icons;
    for (int i = 0; i < 11; ++i) {
        icons.push_back(List->FindIcon(QStringLiteral("p%1@private.example").arg(i), QStringLiteral("P")));
        Draw(*icons.back());
    }
    EXPECT_EQ(List->PendingFetches(), 11);
    List->Tick();
    EXPECT_EQ(List->RunningFetches(), 10);
    EXPECT_EQ(List->PendingFetches(), 1);
    EXPECT_TRUE(icons[10]->ToTryToFetch());
    ASSERT_TRUE(WaitFor([&] { return List->RunningFetches() == 0 && List->PendingFetches() == 0; }));
    EXPECT_EQ(Avatars->RequestCount(), 11);
    for (TMailIcon* icon : icons) EXPECT_FALSE(icon->Fetching());
}

TEST_F(MailIconsUITest, badAnswersMarkTheIconTried) {
    const struct {
        const char* What;
        QByteArray Data;
    } cases[] = {
        {"not a picture", "<html>nothing</html>"},
        {"too large a picture", EncodedImage(Solid(1100, qRgb(1, 2, 3)), "png")},
        {"cut picture", EncodedImage(Noisy(40), "png").left(60)},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString address = QStringLiteral("bad%1@private.example").arg(i++);
        Avatar(address, c.Data);
        TMailIcon* icon = List->FindIcon(address, QStringLiteral("Bad"));
        Fetch(*icon);
        EXPECT_TRUE(icon->Icon().isNull());
        EXPECT_NE(icon->LastChanged().Value(), 0.0);
        EXPECT_TRUE(Loaded.isEmpty());
    }
    // A site that redirects in a loop ends too.
    SiteFile("acmeworks.example/", "", "text/html");
    Sites->SetHandler([](const HttpRequest& r) { return HttpResponse::Redirect("http://acmeworks.example" + r.Path()); });
    TMailIcon* loop = List->FindIcon(QStringLiteral("support@acmeworks.example"), QString());
    Fetch(*loop);
    EXPECT_TRUE(loop->Icon().isNull());
}

} // namespace
