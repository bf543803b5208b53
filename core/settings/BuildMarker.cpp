// The build number travels inside the program file as a marker text, so that
// any copy of the file can be asked for it without running it.
#include "core/settings/Folders.h"

#include <QFile>

#ifndef VEXA_BUILD_NUMBER
#define VEXA_BUILD_NUMBER 0
#endif
#define VEXA_STR2(x) #x
#define VEXA_STR(x) VEXA_STR2(x)

// Kept by the linker even though nothing reads it at run time.
extern "C" __attribute__((used)) const char VexaBuildMarker[] = "VEXA-BUILD-NUMBER=" VEXA_STR(VEXA_BUILD_NUMBER) ";";

quint16 ReadExeBuildNumber(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Assembled at run time so that this text is not a second marker.
    QByteArray needle("VEXA-BUILD-");
    needle += "NUMBER=";
    QByteArray carry;
    while (true) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty()) return 0;
        const QByteArray data = carry + chunk;
        qsizetype at = data.indexOf(needle);
        while (at >= 0) {
            qsizetype p = at + needle.size();
            quint32 value = 0;
            int digits = 0;
            while (p < data.size() && data[p] >= '0' && data[p] <= '9' && digits < 6) {
                value = value * 10 + quint32(data[p] - '0');
                ++p;
                ++digits;
            }
            if (p < data.size() && data[p] == ';' && digits > 0 && value <= 0xFFFF) return quint16(value);
            if (p >= data.size()) break; // the marker runs over the chunk's end
            at = data.indexOf(needle, at + 1);
        }
        carry = data.right(needle.size() + 8);
    }
}
