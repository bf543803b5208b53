// The one emoji store on the built-in archive and on broken ones: 40
// drawings sorted by name, one load however often it is asked for, the last
// handler told, a failed load that stays unloaded, and a store freed while
// its thread still reads.
#include "ui/foundation/EmojiDialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Drives the static emoji store of TEmojiDialog from the test's thread: a test picks an archive,
// sets a handler, calls LoadEmoji and then runs the event loop until the result shows. WaitUntil
// serves results that must come and gives up after a time limit, while Settle runs events for a
// fixed time to show that something does not come. The store is shared by the tests, so the
// fixture resets archive and handler around each. Zip builds small archives for the cases the
// built-in one cannot cover.
bool WaitUntil(const std::function<bool()>& Condition, int Ms = 10000) {
    QDeadlineTimer deadline(Ms);
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void Settle(int Ms) {
    QDeadlineTimer deadline(Ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A resource that cannot be opened gives an empty array, so the load test asserts on this first to
// tell a missing resource from a failed load.
QByteArray BuiltInArchive() {
    QFile file(QStringLiteral(":/emoji/EMOJI"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A ZIP of the given entries, written by libzip.
QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>>& Entries) {
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("t.zip")).toUtf8();
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // libzip does not copy the buffers and reads them only in zip_close, so the data has to live
    // until then. The 0 passed to zip_source_buffer leaves freeing them to this vector.
    std::vector<QByteArray> keep;
    for (const auto& [name, data] : Entries) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(zip, name.constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk here, so the file can be read back only after this call. The
    // directory is removed when the function returns.
    zip_close(zip);
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray Drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"><rect width=\"8\" "
                           "height=\"8\" fill=\"#f00\"/></svg>";

class EmojiStore : public ::testing::Test {
protected:
    // A null array selects the built-in archive. Setting an archive also clears the outcome of an
    // earlier load, a failed one included; without that, LoadEmoji would start nothing.
    void SetUp() override { TEmojiDialog::SetArchiveForTesting(QByteArray()); }
    void TearDown() override {
        // The handlers capture locals of the test body, which are gone by now, so the handler must
        // not outlive the test.
        TEmojiDialog::SetOnLoaded(nullptr, {});
        TEmojiDialog::SetArchiveForTesting(QByteArray());
    }
};

TEST_F(EmojiStore, codePointComesFromTheNameAfterItsFirstUnderscore) {
    // In a_b_1 the part after the first underscore is b_1, which is not hexadecimal, so the result
    // is 0; splitting at the last one would give 1. 0 also stands for a missing or empty code.
    const struct {
        const char* Name;
        char32_t Code;
    } cases[] = {{"0001_1f600", 0x1F600}, {"0040_1f4af", 0x1F4AF}, {"7_abc", 0xABC},    {"a_b_1", 0},
                 {"nounderscore", 0},     {"0001_", 0},           {"0001_zz", 0},      {"0002_41", 0x41}};
    for (const auto& c : cases)
        EXPECT_EQ(TEmojiDialog::CodePointOfName(QString::fromLatin1(c.Name)), c.Code) << c.Name;
}

TEST_F(EmojiStore, loadsFortyDrawingsInOrderOnceHoweverOftenAsked) {
    ASSERT_FALSE(BuiltInArchive().isEmpty());
    int told = 0;
    QObject owner;
    TEmojiDialog::SetOnLoaded(&owner, [&] { ++told; });
    TEmojiDialog::LoadEmoji();
    EXPECT_TRUE(TEmojiDialog::Loading());
    // No events have run since the first request, so this one meets a load still in progress.
    TEmojiDialog::LoadEmoji();
    ASSERT_TRUE(WaitUntil([] { return TEmojiDialog::Loaded(); }));
    TEmojiDialog::LoadEmoji();
    EXPECT_FALSE(TEmojiDialog::Loading());
    // Leaves time for a second, unwanted notice to arrive before the count is checked.
    Settle(100);
    EXPECT_EQ(told, 1);
    ASSERT_EQ(TEmojiDialog::Count(), 40);
    // Names start with the position counted from 1 and padded to four digits: index 0 needs 0001_
    // and index 39 needs 0040_.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(TEmojiDialog::Name(i).startsWith(QStringLiteral("%1_").arg(i + 1, 4, 10, QLatin1Char('0'))))
            << TEmojiDialog::Name(i).toStdString();
    EXPECT_EQ(TEmojiDialog::Name(0), QStringLiteral("0001_1f600"));
    EXPECT_EQ(TEmojiDialog::Name(39), QStringLiteral("0040_1f4af"));
    EXPECT_EQ(TEmojiDialog::Emoji(0), QString::fromUcs4(U"\U0001F600", 1));
    for (int i = 0; i < 40; ++i) {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TEmojiDialog::DrawEmoji(painter, image.rect(), i);
        painter.end();
        // The image starts transparent, so a pixel with alpha above 0 was painted. More than 20 of
        // the 400 must be, which a blank drawing fails.
        int painted = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 20) << i;
    }
}

TEST_F(EmojiStore, theLastHandlerSetBeforeTheEndIsTold) {
    int first = 0, second = 0;
    QObject a, b;
    TEmojiDialog::SetOnLoaded(&a, [&] { ++first; });
    TEmojiDialog::LoadEmoji();
    // There is one handler slot, and no events run between the load and this line, so the
    // replacement is in place before the result is delivered.
    TEmojiDialog::SetOnLoaded(&b, [&] { ++second; });
    ASSERT_TRUE(WaitUntil([] { return TEmojiDialog::Loaded(); }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(EmojiStore, brokenArchivesLeaveTheStoreUnloaded) {
    const QByteArray good = BuiltInArchive();
    const struct {
        const char* What;
        QByteArray Archive;
    } cases[] = {
        {"empty", QByteArray("")},
        {"no zip", QByteArray("this is not an archive at all")},
        {"truncated", good.left(good.size() / 2)},
        {"no drawing", Zip({{"0001_1f600.svg", Drawing}, {"0002_1f601.svg", "<html>nope</html>"}})},
        {"name without _", Zip({{"0001-1f600.svg", Drawing}})},
        {"no entries", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')}, // libzip writes no empty file
    };
    for (const auto& c : cases) {
        TEmojiDialog::SetArchiveForTesting(c.Archive);
        int told = 0;
        QObject owner;
        TEmojiDialog::SetOnLoaded(&owner, [&] { ++told; });
        TEmojiDialog::LoadEmoji();
        // A failed load calls no handler, so there is nothing to wait for but time.
        Settle(300);
        EXPECT_FALSE(TEmojiDialog::Loaded()) << c.What;
        // It stays so: a second request starts nothing.
        TEmojiDialog::LoadEmoji();
        Settle(100);
        EXPECT_FALSE(TEmojiDialog::Loaded()) << c.What;
        EXPECT_EQ(told, 0) << c.What;
        EXPECT_TRUE(TEmojiDialog::Name(0).isEmpty());
    }
    // A sound small archive of our own loads.
    TEmojiDialog::SetArchiveForTesting(Zip({{"0002_1f601.svg", Drawing}, {"0001_1f600.svg", Drawing}}));
    TEmojiDialog::LoadEmoji();
    ASSERT_TRUE(WaitUntil([] { return TEmojiDialog::Loaded(); }));
    EXPECT_EQ(TEmojiDialog::Count(), 2);
    EXPECT_EQ(TEmojiDialog::Name(0), QStringLiteral("0001_1f600")); // sorted by name
}

TEST_F(EmojiStore, freeingTheStoreDuringALoadWaitsAndDropsItsResult) {
    int told = 0;
    QObject owner;
    TEmojiDialog::SetOnLoaded(&owner, [&] { ++told; });
    TEmojiDialog::LoadEmoji();
    // Comes before any event has run, so the result cannot have been delivered yet. The wait that
    // follows would let a late one show up.
    TEmojiDialog::Free();
    Settle(300);
    EXPECT_FALSE(TEmojiDialog::Loaded());
    EXPECT_EQ(told, 0);
}

} // namespace
