/*
 * Checks the in-memory stream and its string helpers with bytes whose layout is known beforehand.
 * The loading tests feed it a Qt buffer, a device that stops early and a file saved a moment
 * before. The other tests write values, move the position back to the start and read them in the
 * order they were written, since reads and writes share one position. Failures are expected as
 * EStreamError.
 */
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A device that claims more bytes than it gives.
class DryDevice : public QIODevice {
public:
    // Opened here, so a test can pass the device on at once. Unbuffered keeps QIODevice from
    // reading ahead into a buffer of its own.
    DryDevice(qint64 claimed, QByteArray data) : FClaimed(claimed), FData(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return FClaimed; }

protected:
    // FGiven carries the progress from call to call. With 10 claimed and "abcd" held, the first
    // large read gives 4 bytes and the next gives 0, while size() still says 10.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin<qint64>(maxSize, FData.size() - FGiven);
        if (n <= 0) return 0;
        std::memcpy(data, FData.constData() + FGiven, size_t(n));
        FGiven += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FClaimed;
    QByteArray FData;
    qint64 FGiven = 0;
};

TEST(MemoryStreamTests, anEmptySourceGivesAnEmptyStream) {
    // Old content is there first, so a load that leaves the stream untouched would fail.
    TMemoryStream stream(QByteArray("old"));
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    stream.LoadFromStream(empty);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStreamTests, aSourceThatRunsDryRaisesTheReadError) {
    TMemoryStream stream;
    DryDevice source(10, QByteArray("abcd"));
    try {
        stream.LoadFromStream(source);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
    // The new size stays, with the bytes read so far.
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Data().left(4), QByteArray("abcd"));
}

TEST(MemoryStreamTests, loadsAWholeSourceFromItsStart) {
    QBuffer buffer;
    buffer.setData(QByteArray("0123456789"));
    buffer.open(QIODevice::ReadOnly);
    // The source stands at 6, so a load from the current position would give just "6789".
    buffer.seek(6);
    TMemoryStream stream;
    stream.LoadFromStream(buffer);
    EXPECT_EQ(stream.Data(), QByteArray("0123456789"));

    vexatest::TempFolder folder;
    const QString file = folder.File(QStringLiteral("data.bin"));
    stream.SaveToFile(file);
    TMemoryStream again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.Data(), stream.Data());
    EXPECT_THROW(again.LoadFromFile(folder.File(QStringLiteral("missing.bin"))), EStreamError);
}

TEST(MemoryStreamTests, readWriteSeekAndSize) {
    TMemoryStream stream;
    stream.WriteInt32(-2);
    stream.WriteInt64(0x0102030405060708);
    stream.WriteDouble(45292.5);
    EXPECT_EQ(stream.Size(), 20);
    // -2 is 0xFFFFFFFE, so its lowest byte FE comes first.
    EXPECT_EQ(stream.Data().left(4), QByteArray("\xFE\xFF\xFF\xFF", 4)); // little-endian
    stream.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.ReadInt32(), -2);
    EXPECT_EQ(stream.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(stream.ReadDouble(), 45292.5);
    EXPECT_THROW(stream.ReadInt32(), EStreamError);
    // 20 - 100 would be -80; the position stops at 0, and below at the size, 20.
    EXPECT_EQ(stream.Seek(-100, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(stream.Seek(100, TSeekOrigin::soBeginning), 20);
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryStreamTests, streamStringsCarryUnitsBeyondTheBasicPlane) {
    const QString text = QStringLiteral("a\U0001F600\u00E9"); // a, an emoji (two units), é
    TMemoryStream stream;
    WriteStringToStream(stream, text);
    // A four-byte count of UTF-16 units, then two bytes a unit: 1 + 2 + 1 = 4 units, 12 bytes in
    // all.
    EXPECT_EQ(stream.Size(), 4 + 4 * 2);
    EXPECT_EQ(stream.Data().left(4), QByteArray("\x04\x00\x00\x00", 4));
    stream.SetPosition(0);
    EXPECT_EQ(ReadStringFromStream(stream), text);
}

TEST(MemoryStreamTests, damagedStreamStringsRaiseBeforeAllocating) {
    struct Case {
        qint32 count;
        int unitsPresent;
    };
    // The first case claims 5 units, or 10 bytes, but its two writes leave 4 units, 8 bytes.
    const Case cases[] = {{5, 2}, {-1, 0}, {0x7FFFFFFF, 1}}; // units written two at a time
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteInt32(c.count);
        for (int i = 0; i < c.unitsPresent; ++i)
            stream.WriteInt32(0x00410041);
        stream.SetPosition(0);
        EXPECT_THROW(ReadStringFromStream(stream), EStreamError) << c.count;
    }
    TMemoryStream truncated(QByteArray("\x01\x00", 2)); // not even a count
    EXPECT_THROW(ReadStringFromStream(truncated), EStreamError);
}

} // namespace
