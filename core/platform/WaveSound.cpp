/*
 * Plays short PCM sounds on the default ALSA device without holding up the caller.
 * PlayWaveFileAsync reads and parses the file on the calling thread, then hands the samples to one
 * worker thread shared by the process. Each new request or stop raises FGeneration, and the worker
 * compares it with the number it started with to learn that its sound is outdated. FMutex guards
 * the request and the flags, and is not held while sound is written.
 */
#include "core/platform/WaveSound.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(WaveSoundLog, "vexa.sound")

// Sounds are short; anything larger than this is not played.
constexpr qint64 WaveSoundMaxFileBytes = 64LL * 1024 * 1024;

quint16 WaveSoundU16(const char* P) { return qFromLittleEndian<quint16>(P); }
quint32 WaveSoundU32(const char* P) { return qFromLittleEndian<quint32>(P); }

// One worker thread plays the newest request; a newer request or a stop
// ends the current sound between two periods.
class TWaveSoundPlayer {
public:
    // The lock is released before the join because the worker needs it to see FQuit and leave.
    // Joining here keeps the mutex and the condition variable alive until the worker is done with
    // them.
    ~TWaveSoundPlayer() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FQuit = true;
            ++FGeneration;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }

    // A request still waiting is replaced, so of several quick calls only the newest is sure to be
    // heard. The thread is started by the first call.
    void Play(TWaveData Wave) {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FPending = std::move(Wave);
            ++FGeneration;
            FBusy = true;
            if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
        }
        FWake.notify_all();
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FPending.reset();
            ++FGeneration;
            // A request the worker has not taken yet is simply gone.
            if (!FOutputting) FBusy = false;
        }
        FWake.notify_all();
    }

    bool Busy() const { return FBusy.load(); }

private:
    void Run() {
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            // The condition is tested before sleeping, so a request made before the worker got
            // here is not missed.
            FWake.wait(Lock, [this] { return FQuit || FPending.has_value(); });
            if (FQuit) return;
            TWaveData Wave = std::move(*FPending);
            // Moving the value out leaves the optional engaged; without the reset the loop would
            // take the same request again.
            FPending.reset();
            // Read under the same lock that took the request, so any later Play or Stop makes the
            // numbers differ.
            const quint64 Generation = FGeneration;
            FOutputting = true;
            // Current takes FMutex itself, so calling Output with the lock held would deadlock.
            Lock.unlock();
            Output(Wave, Generation);
            Lock.lock();
            FOutputting = false;
            // A request that arrived during Output keeps FBusy true, with no gap between the two
            // sounds.
            if (!FPending) FBusy = false;
        }
    }

    bool Current(quint64 Generation) {
        std::lock_guard<std::mutex> Lock(FMutex);
        return !FQuit && FGeneration == Generation;
    }

    void Output(const TWaveData& Wave, quint64 Generation) {
        snd_pcm_format_t Format = SND_PCM_FORMAT_U8;
        switch (Wave.BitsPerSample) {
        case 16: Format = SND_PCM_FORMAT_S16_LE; break;
        // Three packed bytes per sample, as a wave file stores them, not 24 bits in a four-byte
        // word.
        case 24: Format = SND_PCM_FORMAT_S24_3LE; break;
        case 32: Format = SND_PCM_FORMAT_S32_LE; break;
        default: break;
        }
        snd_pcm_t* Pcm = nullptr;
        int Rc = snd_pcm_open(&Pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (Rc < 0) {
            qCInfo(WaveSoundLog, "no sound: the default device cannot be opened (%s)", snd_strerror(Rc));
            return;
        }
        const std::unique_ptr<snd_pcm_t, int (*)(snd_pcm_t*)> Close(Pcm, &snd_pcm_close);
        // The last two arguments let ALSA resample when the device lacks the rate, and ask for a
        // latency of 200000 microseconds, 0.2 seconds.
        Rc = snd_pcm_set_params(Pcm, Format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(Wave.Channels),
                                unsigned(Wave.SampleRate), 1, 200000);
        if (Rc < 0) {
            qCInfo(WaveSoundLog, "no sound: the device takes no such sound (%s)", snd_strerror(Rc));
            return;
        }
        const int FrameBytes = Wave.FrameBytes();
        // ALSA counts in frames, one sample for each channel, so Total, Chunk and Done are frames
        // and become bytes only in the pointer sum below.
        const snd_pcm_uframes_t Total = snd_pcm_uframes_t(Wave.Frames.size() / FrameBytes);
        // A tenth of a second at a time, so a stop is heard at once.
        const snd_pcm_uframes_t Chunk = std::max<snd_pcm_uframes_t>(1, snd_pcm_uframes_t(Wave.SampleRate / 10));
        snd_pcm_uframes_t Done = 0;
        while (Done < Total) {
            if (!Current(Generation)) {
                // Discards what is already queued; draining would play it out first.
                snd_pcm_drop(Pcm);
                return;
            }
            const snd_pcm_uframes_t Count = std::min(Chunk, Total - Done);
            snd_pcm_sframes_t Written = snd_pcm_writei(Pcm, Wave.Frames.constData() + Done * FrameBytes, Count);
            // After an underrun or a suspend, recovery returns 0, so Done stays put and the same
            // piece is written again.
            if (Written < 0) Written = snd_pcm_recover(Pcm, int(Written), 1);
            if (Written < 0) {
                qCInfo(WaveSoundLog, "sound ended early (%s)", snd_strerror(int(Written)));
                return;
            }
            Done += snd_pcm_uframes_t(Written);
        }
        // A write returns when the frames are queued, not when they are heard; without the drain,
        // closing the device would cut off the end.
        if (Current(Generation)) snd_pcm_drain(Pcm);
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::optional<TWaveData> FPending;
    quint64 FGeneration = 0;
    bool FQuit = false;
    bool FOutputting = false;
    std::atomic<bool> FBusy{false};
    std::thread FThread;
};

TWaveSoundPlayer& WaveSoundPlayer() {
    // Built on first use and destroyed at normal program exit, which ends and joins the worker.
    static TWaveSoundPlayer Player;
    return Player;
}

} // namespace

// Walks the chunks until the sound data is found. On failure Error is set and Wave may be partly
// filled.
bool ParseWave(const QByteArray& Bytes, TWaveData& Wave, QString& Error) {
    Wave = TWaveData();
    const char* B = Bytes.constData();
    const qint64 Size = Bytes.size();
    if (Size < 12 || memcmp(B, "RIFF", 4) != 0 || memcmp(B + 8, "WAVE", 4) != 0) {
        Error = QStringLiteral("not a WAVE file");
        return false;
    }
    bool HaveFormat = false;
    int FormatTag = 0;
    qint64 At = 12;
    while (At + 8 <= Size) {
        const char* Id = B + At;
        // Held in 64 bits, so a length near 4 GB neither turns negative nor overflows the sum that
        // moves At.
        const qint64 Length = WaveSoundU32(B + At + 4);
        const qint64 Body = At + 8;
        // A cut-off file still yields what it has: a chunk claiming 1000 bytes with 300 left
        // counts as 300.
        const qint64 Available = std::min(Length, Size - Body);
        if (memcmp(Id, "fmt ", 4) == 0) {
            if (Available < 16) break;
            FormatTag = WaveSoundU16(B + Body);
            Wave.Channels = WaveSoundU16(B + Body + 2);
            Wave.SampleRate = int(WaveSoundU32(B + Body + 4));
            Wave.BitsPerSample = WaveSoundU16(B + Body + 14);
            // The extensible header names its sub-format in its first two bytes.
            if (FormatTag == 0xFFFE && Available >= 26) FormatTag = WaveSoundU16(B + Body + 24);
            HaveFormat = true;
        } else if (memcmp(Id, "data", 4) == 0) {
            if (!HaveFormat) {
                Error = QStringLiteral("the sound data comes before its format");
                return false;
            }
            if (FormatTag != 1) {
                Error = QStringLiteral("compressed or floating-point sound (format %1)").arg(FormatTag);
                return false;
            }
            // A rate too large for int turns negative above and is refused here as well.
            if (Wave.Channels < 1 || Wave.Channels > 8 || Wave.SampleRate < 1000 || Wave.SampleRate > 384000 ||
                (Wave.BitsPerSample != 8 && Wave.BitsPerSample != 16 && Wave.BitsPerSample != 24 &&
                 Wave.BitsPerSample != 32)) {
                Error = QStringLiteral("unsupported sound format (%1 channels, %2 Hz, %3 bits)")
                            .arg(Wave.Channels).arg(Wave.SampleRate).arg(Wave.BitsPerSample);
                return false;
            }
            const int FrameBytes = Wave.FrameBytes();
            // Drops an incomplete last frame: 1003 bytes with 4-byte frames give 1000.
            Wave.Frames = Bytes.mid(Body, Available - Available % FrameBytes);
            return true;
        }
        // Chunks are padded to an even length.
        At = Body + Length + (Length & 1);
    }
    Error = HaveFormat ? QStringLiteral("no sound data") : QStringLiteral("no sound format");
    return false;
}

// True means the sound was handed over, not that it is heard: device failures come later and go
// only to the log. A file that fails here leaves the current sound playing.
bool PlayWaveFileAsync(const QString& FileName, QString* Error) {
    QString Why;
    QFile F(FileName);
    TWaveData Wave;
    if (!F.open(QIODevice::ReadOnly)) {
        Why = F.errorString();
    } else if (F.size() > WaveSoundMaxFileBytes) {
        Why = QStringLiteral("the sound file is too large");
    } else if (ParseWave(F.readAll(), Wave, Why)) {
        WaveSoundPlayer().Play(std::move(Wave));
        return true;
    }
    if (Error) *Error = FileName + QStringLiteral(": ") + Why;
    return false;
}

void StopWaveSound() { WaveSoundPlayer().Stop(); }

bool WaveSoundPlaying() { return WaveSoundPlayer().Busy(); }
