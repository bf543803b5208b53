// WAVE files as the sound player reads them, built byte by byte, and a
// play that ends by itself whether or not the machine has a sound card.
#include "core/platform/WaveSound.h"

#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Checks the WAVE parser on files built in memory, then plays one from disk. The byte writer here
// appends four-letter tags and little-endian numbers to one growing array, and WaveFile lays out
// the chunks with it, so a case can put a wrong value in a single field. The parser test walks a
// table of such files, while the play test saves one to a temporary folder and polls until playing
// stops.
struct TWaveBytes {
    QByteArray B;
    void Tag(const char* T) { B.append(T, 4); }
    void U16(quint16 V) { char C[2]; qToLittleEndian(V, C); B.append(C, 2); }
    void U32(quint32 V) { char C[4]; qToLittleEndian(V, C); B.append(C, 4); }
};

// RIFF header, a format chunk and a data chunk of DataBytes (claimed
// DataClaim bytes when given).
QByteArray WaveFile(int Format, int Channels, int Rate, int Bits, int DataBytes, qint64 DataClaim = -1,
                    bool ExtraChunk = false) {
    TWaveBytes W;
    W.Tag("RIFF");
    W.U32(0);
    W.Tag("WAVE");
    if (ExtraChunk) {
        W.Tag("LIST");
        // The size says 3 although 4 bytes follow, since RIFF pads an odd chunk to an even length.
        // A reader that steps by 3 would look for the next tag one byte early and miss "fmt ".
        W.U32(3);
        W.B.append("abc\0", 4); // odd length, padded
    }
    W.Tag("fmt ");
    W.U32(16);
    W.U16(quint16(Format));
    W.U16(quint16(Channels));
    W.U32(quint32(Rate));
    W.U32(quint32(Rate * Channels * Bits / 8));
    W.U16(quint16(Channels * Bits / 8));
    W.U16(quint16(Bits));
    W.Tag("data");
    W.U32(quint32(DataClaim >= 0 ? DataClaim : DataBytes));
    W.B.append(QByteArray(DataBytes, '\x80'));
    // The RIFF size leaves out its own tag and size field and is known once the last chunk is in,
    // so it replaces the zero at offset 4. With 400 data bytes and no extra chunk, 444 bytes give
    // 436.
    qToLittleEndian(quint32(W.B.size() - 8), W.B.data() + 4);
    return W.B;
}

TEST(WaveSound, readsPcmAndRefusesWhatTheCardCannotTake) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Ok;
        int Frames;
    };
    // Frames is whole frames present: 403 bytes of 16-bit stereo give 403 / 4 = 100 with 3 left
    // over, and 100 real bytes of 16-bit mono give 50 whatever size is claimed.
    const Case Cases[] = {
        {"16-bit stereo", WaveFile(1, 2, 44100, 16, 400), true, 100},
        {"8-bit mono after another chunk", WaveFile(1, 1, 8000, 8, 50, -1, true), true, 50},
        {"data claimed longer than the file", WaveFile(1, 1, 22050, 16, 100, 100000), true, 50},
        {"a partial frame at the end", WaveFile(1, 2, 44100, 16, 403), true, 100},
        {"floating point", WaveFile(3, 2, 44100, 32, 400), false, 0},
        {"compressed", WaveFile(2, 1, 22050, 4, 400), false, 0},
        {"no channels", WaveFile(1, 0, 44100, 16, 400), false, 0},
        {"absurd rate", WaveFile(1, 1, 5, 16, 400), false, 0},
        {"odd bits", WaveFile(1, 1, 44100, 12, 400), false, 0},
        {"not RIFF", QByteArray("RIFX\0\0\0\0WAVE", 12), false, 0},
        {"only a header", WaveFile(1, 1, 44100, 16, 0).left(12), false, 0},
        {"empty", QByteArray(), false, 0},
    };
    for (const Case& c : Cases) {
        TWaveData Wave;
        QString Error;
        EXPECT_EQ(ParseWave(c.Bytes, Wave, Error), c.Ok) << c.Name << ": " << Error.toStdString();
        if (c.Ok) EXPECT_EQ(Wave.Frames.size() / Wave.FrameBytes(), c.Frames) << c.Name;
        else EXPECT_FALSE(Error.isEmpty()) << c.Name;
    }
}

TEST(WaveSound, aPlayReturnsAtOnceEndsByItselfAndAStopEndsItEarly) {
    vexatest::TempFolder Dir;
    const QString File = Dir.File(QStringLiteral("short.wav"));
    {
        // The file object ends with this block, which flushes and closes the file before the
        // player opens it.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(WaveFile(1, 1, 8000, 8, 800)); // a tenth of a second of silence
    }
    QString Error;
    EXPECT_FALSE(PlayWaveFileAsync(Dir.File(QStringLiteral("missing.wav")), &Error));
    EXPECT_TRUE(Error.contains(QStringLiteral("missing.wav")));
    ASSERT_TRUE(PlayWaveFileAsync(File, &Error)) << Error.toStdString();
    QElapsedTimer Clock;
    // The 800 frames last 0.1 s at 8000 per second; the 20-second cap turns a play that never ends
    // into a failed check.
    Clock.start();
    while (WaveSoundPlaying() && Clock.elapsed() < 20000) QThread::msleep(10);
    EXPECT_FALSE(WaveSoundPlaying()) << "the sound (or the missing card) ends the play";
    ASSERT_TRUE(PlayWaveFileAsync(File, &Error));
    StopWaveSound();
    Clock.restart();
    while (WaveSoundPlaying() && Clock.elapsed() < 20000) QThread::msleep(10);
    EXPECT_FALSE(WaveSoundPlaying());
}

} // namespace
