// Writes the Chinese lunar date table that the calendar module ships as its
// resource "GregCLC": one line per Gregorian day from 1901-01-01 to
// 2100-12-31, "YYYY-MM-DD=MM-DD" and CR LF, the lunar month and day taken
// from ICU's Chinese calendar. A leap month is written as the number of the
// month before it, without a mark. The text is packed as one zlib stream
// (level 9), so the same ICU data always gives the same bytes. Run by
// lunar-table.sh; the program itself never uses ICU.
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

bool Fail(const char* what) {
    std::fprintf(stderr, "lunar-table: %s\n", what);
    return false;
}

bool BuildText(std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    icu::GregorianCalendar gregorian(*utc, status);
    std::unique_ptr<icu::Calendar> chinese(
        icu::Calendar::createInstance(*utc, icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status) || !chinese) return Fail("ICU has no Chinese calendar");
    gregorian.clear();
    gregorian.set(1901, UCAL_JANUARY, 1, 12, 0, 0);
    char line[32];
    for (;;) {
        const int year = gregorian.get(UCAL_YEAR, status);
        if (year > 2100) break;
        const int month = gregorian.get(UCAL_MONTH, status) + 1;
        const int day = gregorian.get(UCAL_DATE, status);
        chinese->setTime(gregorian.getTime(status), status);
        const int lunarMonth = chinese->get(UCAL_MONTH, status) + 1;
        const int lunarDay = chinese->get(UCAL_DATE, status);
        if (U_FAILURE(status)) return Fail("ICU could not convert a date");
        std::snprintf(line, sizeof line, "%04d-%02d-%02d=%02d-%02d\r\n", year, month, day, lunarMonth, lunarDay);
        text += line;
        gregorian.add(UCAL_DATE, 1, status);
    }
    return !U_FAILURE(status) || Fail("ICU failed");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lunar-table OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!BuildText(text)) return 1;
    uLongf packedSize = compressBound(uLong(text.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9) !=
        Z_OK)
        return Fail("zlib failed") ? 0 : 1;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return Fail("cannot write the output") ? 0 : 1;
    const bool written = std::fwrite(packed.data(), 1, packedSize, out) == packedSize;
    if (std::fclose(out) != 0 || !written) return Fail("cannot write the output") ? 0 : 1;
    std::printf("%zu bytes of text, %lu packed\n", text.size(), static_cast<unsigned long>(packedSize));
    return 0;
}
