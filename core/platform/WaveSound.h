#pragma once
// Short ".wav" sounds (reminders, new mail) played on the sound card's
// default device. One sound plays at a time: a new one stops the one
// still playing, and the caller never waits for the card.

#include <QByteArray>
#include <QString>

// The PCM data of a RIFF/WAVE file, ready for the card.
struct TWaveData {
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0; // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    QByteArray Frames;     // whole frames only
    int FrameBytes() const { return Channels * BitsPerSample / 8; }
};

// Reads uncompressed PCM (also in the extensible header). False, with
// Error, for anything else: no RIFF/WAVE, no format or data chunk,
// compressed or float samples, zero or absurd channel counts or rates. A
// data chunk claiming more bytes than there are is cut at the end.
bool ParseWave(const QByteArray& Bytes, TWaveData& Wave, QString& Error);

// Starts playing the file and returns at once. False (with Error) when the
// file cannot be read or parsed; a card that cannot be opened is written
// to the log when the player finds out.
bool PlayWaveFileAsync(const QString& FileName, QString* Error = nullptr);
// Stops the sound playing now, if any.
void StopWaveSound();
// True while a sound is being played (or about to be).
bool WaveSoundPlaying();
