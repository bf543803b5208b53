// Writes the reminder chime to the file named on the command line (the
// build puts it beside the program).
#include "modules/calendar/reminders/sound/DefaultSound.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vexa_make_default_sound FILE\n", stderr);
        return 2;
    }
    const std::vector<std::uint8_t> wave = DefaultSound::WaveFile();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "vexa_make_default_sound: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
