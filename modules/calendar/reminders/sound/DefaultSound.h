#pragma once
// The reminder chime the program ships as "DefaultSound.wav": two soft
// sine notes, written by the build so no recording is checked in. Plain
// C++ without Qt, so the build's small generator can use it.

#include <cstdint>
#include <vector>

namespace DefaultSound {

inline constexpr int SampleRate = 22050;
inline constexpr int BitsPerSample = 16;
inline constexpr int Channels = 1;

// The whole file: RIFF header, "fmt " and "data" chunks, 16-bit PCM samples.
std::vector<std::uint8_t> WaveFile();

} // namespace DefaultSound
