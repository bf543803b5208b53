// Site icons fetched from a loopback HTTP server of the test: the page's
// icon link, the "/favicon.ico" fallback, pictures that are none, scaling
// to the notes icons' size, a requester that gave up, and the passwords
// window's fetch for many entries (at most 25 at once, one icon record per
// site).
#include "modules/passwords/FetchIconThread.h"
#include "modules/passwords/tests/PassFrmFixture.h"
#include "modules/passwords/tests/PassTestSupport.h"
#include "testing/LoopbackPeers.h"

#include "core/items/NoteIcon.h"
#include "core/items/PassEntry.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "modules/passwords/PassEditDlg.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

QByteArray FetchIconImage(QSize Size, const char* Format, QColor Fill = Qt::red) {
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Fill);
    // A fuchsia corner: keyed into transparency unless the picture is PNG.
    image.setPixelColor(0, 0, QColor(255, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

vexatest::HttpResponse FetchIconAnswer(const QByteArray& Body, const QByteArray& Type) {
    vexatest::HttpResponse r;
    r.Body = Body;
    r.Headers.append({"Content-Type", Type});
    return r;
}

// Runs one fetch and waits for its one result.
struct TFetchResult {
    bool Called = false;
    std::optional<QImage> Pic;
};

TFetchResult FetchIcon(const QString& URL, QSize MaxSize = QSize(16, 16)) {
    TFetchResult result;
    QObject requester;
    new TFetchIconThread(
        URL, &requester,
        [&](TFetchIconThread&, const QImage* Pic) {
            result.Called = true;
            if (Pic) result.Pic = *Pic;
        },
        false, MaxSize);
    vexatest::ProcessUntil([&] { return result.Called; }, 20000);
    return result;
}

TEST(FetchIconThreadTest, theIconOfThePageOrTheSitesFaviconAsAnImage) {
    struct TCase {
        const char* Name;
        QByteArray Page;      // empty: 404
        QByteArray Icon;      // at /i.png
        QByteArray Favicon;   // at /favicon.ico; empty: 404
        QSize Expected;       // invalid: no picture
        bool CornerClear;
    };
    const QByteArray link = "<html><head><link rel=\"icon\" type=\"image/png\" href=\"/i.png\"></head></html>";
    const QByteArray plain = "<html><head><title>x</title></head></html>";
    const TCase cases[] = {
        {"PNG link, larger: scaled down", link, FetchIconImage({32, 32}, "PNG"), {}, {16, 16}, false},
        {"PNG link, smaller: kept", link, FetchIconImage({8, 8}, "PNG"), {}, {8, 8}, false},
        {"no link: the favicon, keyed", plain, {}, FetchIconImage({16, 16}, "BMP"), {16, 16}, true},
        {"a favicon that is no picture", plain, {}, "<html>not an icon</html>", {}, false},
        {"a damaged picture", link, QByteArray("\x89PNG\r\n\x1a\n garbage", 18), {}, {}, false},
    };
    for (const TCase& c : cases) {
        vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
            if (r.Path() == "/" && !c.Page.isEmpty()) return FetchIconAnswer(c.Page, "text/html");
            if (r.Path() == "/i.png" && !c.Icon.isEmpty()) return FetchIconAnswer(c.Icon, "image/png");
            if (r.Path() == "/favicon.ico" && !c.Favicon.isEmpty()) return FetchIconAnswer(c.Favicon, "image/x-icon");
            vexatest::HttpResponse none;
            none.Status = 404;
            return none;
        });
        const TFetchResult result = FetchIcon(server.URL());
        ASSERT_TRUE(result.Called) << c.Name;
        if (!c.Expected.isValid()) {
            EXPECT_FALSE(result.Pic.has_value()) << c.Name;
            continue;
        }
        ASSERT_TRUE(result.Pic.has_value()) << c.Name;
        EXPECT_EQ(result.Pic->size(), c.Expected) << c.Name;
        EXPECT_TRUE(result.Pic->hasAlphaChannel()) << c.Name;
        if (c.Expected == QSize(16, 16) && !c.CornerClear) continue;
        EXPECT_EQ(qAlpha(result.Pic->pixel(0, 0)), c.CornerClear ? 0 : 255) << c.Name;
        EXPECT_EQ(qAlpha(result.Pic->pixel(5, 5)), 255) << c.Name;
    }
}

TEST(FetchIconThreadTest, noAddressOrAGivenUpRequestGetsNoIcon) {
    // An address with blanks is none: a result without picture, no request.
    vexatest::HttpServer server([](const vexatest::HttpRequest&) {
        return FetchIconAnswer(FetchIconImage({16, 16}, "PNG"), "image/png");
    });
    const TFetchResult blank = FetchIcon(QStringLiteral("not a url at all"));
    EXPECT_TRUE(blank.Called);
    EXPECT_FALSE(blank.Pic.has_value());
    EXPECT_EQ(server.RequestCount(), 0);
    // A requester that detached hears nothing.
    bool called = false;
    QObject requester;
    auto* thread = new TFetchIconThread(
        server.URL(), &requester, [&](TFetchIconThread&, const QImage*) { called = true; }, true, QSize(16, 16));
    QPointer<TFetchIconThread> alive(thread);
    thread->Detach();
    thread->start();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return alive.isNull(); }, 20000));
    EXPECT_FALSE(called);
}

class PassFetchTest : public vexapasstest::PassFrmTest {
protected:
    void SetUp() override {
        PassFrmTest::SetUp();
        Notes = std::make_unique<TImageList>(nullptr, QStringLiteral("NotesIL"), 16, 16);
        SetMainImageList(TMainImageList::NotesIL, Notes.get());
    }
    void TearDown() override {
        SetMainImageList(TMainImageList::NotesIL, nullptr);
        PassFrmTest::TearDown();
        Notes.reset();
    }
    std::unique_ptr<TImageList> Notes;
};

TEST_F(PassFetchTest, thirtyEntriesFetchAtMostTwentyFiveAtOnceAndShareOneIcon) {
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    std::atomic<int> pages{0};
    const QByteArray icon = FetchIconImage({16, 16}, "PNG", Qt::darkGreen);
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        if (r.Path() == "/i.png") return FetchIconAnswer(icon, "image/png");
        const int now = ++inFlight;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        ++pages;
        // A slow site: the fetches overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inFlight;
        return FetchIconAnswer("<html><head><link rel=\"icon\" type=\"image/png\" href=\"/i.png\"></head></html>",
                               "text/html");
    });
    QStringList titles;
    for (int i = 0; i < 30; ++i) {
        TPassEntryList list(*DB);
        TPassEntry* e = list.AddNew();
        titles << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
        e->SetFieldByID(801, titles.last());
        e->SetFieldByID(805, server.URL());
        e->Store(false);
    }
    Open(30);
    Form->PassEntriesVT->selectAll();
    ASSERT_TRUE(Form->FetchFaviconUpdate());
    const int iconsBefore = int(Form->FGroupIcons->Count());
    Form->FetchFaviconExecute();
    EXPECT_EQ(Form->FIconFetchThreads.size(), 30);
    ASSERT_TRUE(WaitFor([&] { return Form->FIconFetchThreads.isEmpty(); }, 60000));
    EXPECT_EQ(pages.load(), 30);
    EXPECT_LE(most.load(), 25);
    EXPECT_GT(most.load(), 1);
    EXPECT_FALSE(Form->FetchIconTimer->isActive());
    // One record for the one picture; every entry points at it.
    EXPECT_EQ(int(Form->FGroupIcons->Count()), iconsBefore + 1);
    TPassEntryList stored(*DB);
    stored.LoadAll();
    ASSERT_EQ(stored.Count(), 30);
    const qint32 id = stored.Get(0)->IconIndex();
    EXPECT_GE(id, 0);
    for (qsizetype i = 0; i < stored.Count(); ++i) EXPECT_EQ(stored.Get(i)->IconIndex(), id);
    ASSERT_NE(Form->FGroupIcons->FindIcon(id), nullptr);
    EXPECT_EQ(Form->FGroupIcons->FindIcon(id)->LastUsed().Value(), 1.0);
    // Removing the icons.
    EXPECT_TRUE(Form->RemoveIconUpdate());
    Form->RemoveIconExecute();
    EXPECT_FALSE(Form->RemoveIconUpdate());
}

TEST_F(PassFetchTest, thePickersSiteIconButtonFetchesTheIconOfTheSelectedEntry) {
    const QByteArray icon = FetchIconImage({16, 16}, "PNG", Qt::darkBlue);
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        if (r.Path() == "/i.png") return FetchIconAnswer(icon, "image/png");
        return FetchIconAnswer("<html><head><link rel=\"icon\" type=\"image/png\" href=\"/i.png\"></head></html>",
                               "text/html");
    });
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Site"));
    e->SetFieldByID(805, server.URL());
    e->Store(false);
    vexapasstest::AddBuiltInIcons(*Main);
    Open(1);
    Form->PassEntriesVT->selectAll();
    // The user closes the picker through its site-icon button; nothing stands
    // in for the fetch, so the form's own fetch command runs.
    ASSERT_FALSE(TPasswordsForm::OnFetchFavicon);
    bool offered = false;
    auto handled = vexapasstest::AnswerIconPicker(-1, offered);
    Form->PickIconExecute();
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(offered);
    EXPECT_FALSE(Form->FIconFetchThreads.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Form->FIconFetchThreads.isEmpty(); }, 60000));
    TPassEntryList stored(*DB);
    stored.LoadAll();
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_GE(stored.Get(0)->IconIndex(), 0);
}

TEST_F(PassFetchTest, aURLWithBlanksOffersNoFetch) {
    TPassEntryList list(*DB);
    TPassEntry* e = list.AddNew();
    e->SetFieldByID(801, QStringLiteral("Odd"));
    e->SetFieldByID(805, QStringLiteral("my bank site"));
    e->Store(false);
    Open(1);
    Form->PassEntriesVT->selectAll();
    EXPECT_FALSE(Form->FetchFaviconUpdate());
    Form->FetchFaviconExecute();
    EXPECT_TRUE(Form->FIconFetchThreads.isEmpty());
}

TEST_F(PassFetchTest, theEditorFetchesTheIconOfAChangedURLAndStoresItWithTheEntry) {
    SetLangTexts({{2519, QStringLiteral("Fetching the site icon")}, {16830, QStringLiteral("New entry")},
                  {2516, QStringLiteral("No icon")}});
    std::atomic<bool> release{false};
    std::atomic<int> pages{0};
    const QByteArray icon = FetchIconImage({16, 16}, "PNG", Qt::darkBlue);
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        if (r.Path() == "/i.png") return FetchIconAnswer(icon, "image/png");
        ++pages;
        // The page waits until the test has seen the fetch under way.
        for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FetchIconAnswer("<html><head><link rel=\"icon\" type=\"image/png\" href=\"/i.png\"></head></html>",
                               "text/html");
    });
    const QString site = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
    // The built-in icons come first in the notes images, as in the program.
    for (int i = Notes->Count(); i < NoteIconBuiltInCount; ++i) {
        QImage builtIn(16, 16, QImage::Format_ARGB32);
        builtIn.fill(QColor::fromRgb(i, 255 - i, 7));
        Notes->Add(builtIn);
    }
    const auto open = [&] {
        auto* d = new TPassEditDialog;
        d->FormShow();
        d->show();
        d->SetCellValue(d->FTitleRow, QStringLiteral("Site"));
        d->SetCellValue(d->FURLRow, site);
        return d;
    };
    TPassEditDialog* d = open();
    ASSERT_TRUE(d->FURLModified);
    const QString caption = d->windowTitle();
    // The check before a cell is selected starts the automatic fetch.
    d->PersonalSG->setCurrentCell(d->FPasswordRow, 1);
    ASSERT_FALSE(d->FFetchIconThread.isNull());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Fetching the site icon"));
    EXPECT_TRUE(d->FetchIconTimer->isActive());
    // No second fetch while one runs.
    QPointer<TFetchIconThread> running = d->FFetchIconThread;
    d->PendingIconCheck();
    EXPECT_EQ(d->FFetchIconThread, running);
    release = true;
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return d->FFetchIconThread.isNull(); }, 20000));
    EXPECT_EQ(d->windowTitle(), caption);
    ASSERT_GE(d->FIconIndex, 0);
    const qint32 first = d->FIconIndex;
    ASSERT_TRUE(d->Store());
    const qint64 id = d->FPassEntry->idItem();
    delete d;
    TPassEntryList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->IconIndex(), first);
    TNoteIconList icons(*DB);
    icons.LoadAll();
    ASSERT_NE(icons.FindIcon(first), nullptr);
    EXPECT_EQ(icons.FindIcon(first)->LastUsed().Value(), 1.0);
    const qsizetype records = icons.Count();

    // The same site's icon again: the record is reused; the store waits for
    // the fetch the storing check starts.
    d = open();
    ASSERT_TRUE(d->Store());
    EXPECT_EQ(d->FIconIndex, first);
    delete d;
    icons.LoadAll();
    EXPECT_EQ(icons.Count(), records);

    // A fetch the user asked for and cancelled leaves the icon as it was, shows
    // no error and lets a later fetch start.
    release = false;
    d = open();
    TPromptAnswerer answers;
    d->FetchIconBtnClick(true);
    ASSERT_FALSE(d->FFetchIconThread.isNull());
    ASSERT_TRUE(FindStatus(StatusThreadID()));
    FindStatus(StatusThreadID())->Cancel = true;
    d->FetchIconTimerTimer();
    EXPECT_TRUE(d->FFetchIconThread.isNull());
    EXPECT_FALSE(d->FetchIconTimer->isActive());
    EXPECT_EQ(d->FIconIndex, -1);
    release = true;
    d->FetchIconBtnClick(true);
    EXPECT_FALSE(d->FFetchIconThread.isNull());
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return d->FFetchIconThread.isNull(); }, 20000));
    EXPECT_EQ(d->FIconIndex, first);
    EXPECT_TRUE(answers.Calls().empty());
    delete d;
}

} // namespace
