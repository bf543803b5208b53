#include "modules/calendar/reminders/sound/DefaultSound.h"

#include <algorithm>
#include <cmath>

namespace DefaultSound {
namespace {

void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
    for (int i = 0; i < 4; ++i)
        Out.push_back(std::uint8_t(Value >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& Out, std::uint16_t Value) {
    Out.push_back(std::uint8_t(Value));
    Out.push_back(std::uint8_t(Value >> 8));
}
void PutTag(std::vector<std::uint8_t>& Out, const char* Tag) {
    for (int i = 0; i < 4; ++i)
        Out.push_back(std::uint8_t(Tag[i]));
}

// One note: a sine with a short attack and an exponential fade, with a
// quieter octave above it so it sounds like a bell rather than a beep.
void AddNote(std::vector<double>& Samples, int StartSample, double Frequency, double Seconds) {
    const double pi = 3.14159265358979323846;
    const int count = int(Seconds * SampleRate);
    const int attack = SampleRate / 200; // 5 ms, so the note starts without a click
    if (Samples.size() < size_t(StartSample + count)) Samples.resize(size_t(StartSample + count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / SampleRate;
        const double envelope = (i < attack ? double(i) / attack : 1.0) * std::exp(-5.0 * t);
        const double wave = std::sin(2 * pi * Frequency * t) + 0.3 * std::sin(4 * pi * Frequency * t);
        Samples[size_t(StartSample + i)] += 0.45 * envelope * wave;
    }
}

} // namespace

std::vector<std::uint8_t> WaveFile() {
    std::vector<double> samples;
    AddNote(samples, 0, 880.0, 0.45);                     // A5
    AddNote(samples, SampleRate * 18 / 100, 1318.5, 0.6); // E6, 180 ms later
    // The last 10 ms fade to silence, so the player stops on zero.
    const int fade = SampleRate / 100;
    for (int i = 0; i < fade; ++i)
        samples[samples.size() - 1 - size_t(i)] *= double(i) / fade;

    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, Channels);
    PutU32(out, SampleRate);
    PutU32(out, SampleRate * Channels * BitsPerSample / 8);
    PutU16(out, Channels * BitsPerSample / 8);
    PutU16(out, BitsPerSample);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (double s : samples) {
        const long value = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
        PutU16(out, std::uint16_t(std::int16_t(value)));
    }
    return out;
}

} // namespace DefaultSound
