/*
 * Gives a Gregorian day its Chinese lunar caption, read from a compressed table in the program's
 * resources. GetAlternativeDateText checks the setting and asks one shared object. That object's
 * first lookup unpacks the table and indexes it by year and month, with one small code per day.
 * Later lookups decode the day serial into a civil date, find its code and turn that into a
 * caption. Captions are built once and shared, so a day costs two bytes in the index. Turning the
 * setting off frees the shared object, and the next use builds it again.
 */
#include "modules/calendar/ChineseLunarDates.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace {

// Two digits at Text[At], At+1; an invalid digit makes the number 0, as an
// invalid field of the table counts as none.
int LunarTwoDigits(const char* Text, qsizetype Length, qsizetype At) {
    // A line too short for both digits gives 0 as well, so a cut-off lunar value ends the index
    // just as bad digits do.
    if (At + 1 >= Length) return 0;
    const char a = Text[At], b = Text[At + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

// Gives -1 unless the first four characters are all digits.
int LunarYear(const char* Text, qsizetype Length) {
    if (Length < 4) return -1;
    int year = 0;
    for (int i = 0; i < 4; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return -1;
        year = year * 10 + (Text[i] - '0');
    }
    return year;
}

// Digit must be 0 to 9, as it indexes the array unchecked; 0 gives an empty text.
const QString& LunarDigit(int Digit) {
    static const std::array<QString, 10> digits = {
        QString(),          QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),
        QStringLiteral("八"), QStringLiteral("九")};
    return digits[size_t(Digit)];
}

// The captions of every valid month and day, made once; the index keeps
// codes into this table: day d (2-30) is code d, the first day of month m
// (1-62) code 30 + m.
struct TLunarCaptionTable {
    // Codes run from 0 to 92; 0 and 1 stay empty, because a first day is coded by its month.
    std::array<QString, 93> Texts;
    TLunarCaptionTable() {
        for (int d = 2; d <= 30; ++d) Texts[size_t(d)] = TChineseLunarDates::Caption(1, d);
        for (int m = 1; m <= 62; ++m) Texts[size_t(30 + m)] = TChineseLunarDates::Caption(m, 1);
    }
    // Month 1, day 15 gives code 15, and month 52, day 1 gives 82. Other values, such as day 31 or
    // the first day of month 63, give -1, and the loader then stores a caption of their own.
    static int CodeOf(int Month, int Day) {
        if (Day == 1 && Month >= 1 && Month <= 62) return 30 + Month;
        if (Day >= 2 && Day <= 30) return Day;
        return -1;
    }
};

const TLunarCaptionTable& LunarCaptions() {
    static const TLunarCaptionTable table;
    return table;
}

// Owns the shared object and is null until first use and after a free. No lock guards the pointer,
// so its users must stay on one thread.
std::unique_ptr<TChineseLunarDates>& LunarShared() {
    static std::unique_ptr<TChineseLunarDates> shared;
    return shared;
}

} // namespace

// The first day of a month shows the month's name, and other days ignore Month. Months above 50
// are leap months: 52 becomes 闰二月. Day 10 is 初十, day 15 十五, day 20 二十 and day 21 二十一.
QString TChineseLunarDates::Caption(int Month, int Day) {
    if (Day == 1) {
        static const char16_t* const names[] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                                u"七", u"八", u"九", u"十", u"十一", u"十二"};
        QString text;
        if (Month > 50) {
            text += QStringLiteral("闰");
            Month -= 50;
        }
        if (Month >= 1 && Month <= 12) text += QString::fromUtf16(names[Month - 1]);
        return text + QStringLiteral("月");
    }
    QString text;
    if (Day <= 10)
        text = QStringLiteral("初");
    else if (Day < 20)
        text = QStringLiteral("十");
    else if (Day < 30)
        text = QStringLiteral("二十");
    else
        text = QStringLiteral("三十");
    const int last = Day % 10;
    if (last != 0)
        text += LunarDigit(last);
    else if (Day == 10)
        text += QStringLiteral("十");
    return text;
}

QByteArray TChineseLunarDates::ReadTable() {
    QFile resource(QStringLiteral(":/GregCLC"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("The resource GregCLC cannot be read"));
    const QByteArray packed = resource.readAll();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EVexaError(QStringLiteral("The resource GregCLC cannot be read"));
    // The table inflates to about five times its packed size.
    QByteArray text(packed.size() * 5, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    int rc = Z_OK;
    qsizetype used = 0;
    while (rc == Z_OK) {
        // The size estimate is only a start: a full buffer doubles, and output goes on at used.
        // The output pointer is set anew each round because resizing may move the data.
        if (used == text.size()) text.resize(text.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(text.data() + used);
        z.avail_out = uInt(text.size() - used);
        rc = inflate(&z, Z_NO_FLUSH);
        used = text.size() - qsizetype(z.avail_out);
        // With input left, this code only means that the output ran full, so the loop goes on.
        // With none left, the stream is cut short, and the check below throws.
        if (rc == Z_BUF_ERROR && z.avail_in > 0) rc = Z_OK;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EVexaError(QStringLiteral("The resource GregCLC is damaged"));
    text.truncate(used);
    return text;
}

// Replaces the whole index. The Gregorian day in a line is not read: a line's place within its
// month gives the day, so each month's lines must start at day 1, without gaps and in order.
void TChineseLunarDates::LoadFromText(const QByteArray& Text) {
    FChineseLunarDates.clear();
    FCodes.clear();
    FExtraCaptions.clear();
    const char* data = Text.constData();
    const qsizetype size = Text.size();
    // A table line is 18 bytes.
    FCodes.reserve(size_t(size / 18 + 1));
    FChineseLunarDates.reserve(size_t(size / (18 * 365) + 2));
    int lastYear = -2;
    int lastMonth = -1;
    for (qsizetype at = 0; at < size;) {
        const char* newline = static_cast<const char*>(memchr(data + at, '\n', size_t(size - at)));
        const qsizetype end = newline ? newline - data : size;
        qsizetype length = end - at;
        if (length > 0 && data[at + length - 1] == '\r') --length;
        const char* line = data + at;
        at = end + 1;
        // An empty last line is a normal end; an empty line elsewhere has no lunar value and ends
        // the index below.
        if (length == 0 && at >= size) break;
        const int year = LunarYear(line, length);
        const int month = LunarTwoDigits(line, length, 5);
        const char* equals = static_cast<const char*>(memchr(line, '=', size_t(length)));
        const qsizetype value = equals ? equals - line + 1 : length;
        const int lunarMonth = equals ? LunarTwoDigits(line, length, value) : 0;
        const int lunarDay = equals ? LunarTwoDigits(line, length, value + 3) : 0;
        // A malformed line ends the index: later dates have no lunar text.
        if (lunarMonth == 0 || lunarDay == 0) break;
        if (year != lastYear || FChineseLunarDates.empty()) {
            FChineseLunarDates.push_back({year, {}});
            FChineseLunarDates.back().Months.reserve(12);
            lastYear = year;
            // Forces a new month entry even when the new year starts with the month number the
            // last one ended on.
            lastMonth = -1;
        }
        std::vector<TMonthCaptions>& months = FChineseLunarDates.back().Months;
        if (month != lastMonth || months.empty()) {
            // The entry holds where its first day's code lies in FCodes and how many days follow.
            months.push_back({month, int(FCodes.size()), 0});
            lastMonth = month;
        }
        int code = TLunarCaptionTable::CodeOf(lunarMonth, lunarDay);
        if (code < 0) {
            // Codes from 1024 up are places in FExtraCaptions, well clear of the shared table's 0
            // to 92.
            code = 1024 + int(FExtraCaptions.size());
            FExtraCaptions.append(Caption(lunarMonth, lunarDay));
        }
        FCodes.push_back(quint16(code));
        ++months.back().Count;
    }
}

int TChineseLunarDates::DayCount() const {
    return int(FCodes.size());
}

const QString& TChineseLunarDates::CaptionOfCode(quint16 Code) const {
    if (Code >= 1024) return FExtraCaptions.at(Code - 1024);
    return LunarCaptions().Texts[Code];
}

// Years are counted from March, which puts the leap day last. Serial 45332 gives z 739231, era 5,
// year of era 23, day of year 346 and mp 11, hence 10 February; January and February belong to the
// next civil year, so 2024.
void TChineseLunarDates::DecodeDay(qint64 Serial, int& Year, int& Month, int& Day) {
    // Days since 1970-01-01, then the civil calendar by eras of 400 years.
    qint64 z = Serial - 25569 + 719468;
    // Division rounds towards zero, so a negative z is shifted first to land in the era below.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    Day = int(doy - (153 * mp + 2) / 5 + 1);
    Month = int(mp < 10 ? mp + 3 : mp - 9);
    Year = int(yoe + era * 400 + (Month <= 2 ? 1 : 0));
}

void TChineseLunarDates::Load() {
    LoadFromText(ReadTable());
}

// Dates outside the table give an empty text. The first call reads the table, so the exceptions of
// ReadTable can surface here.
QString TChineseLunarDates::Lookup(TDateTime GregorianDate) {
    if (FChineseLunarDates.empty()) Load();
    if (FChineseLunarDates.empty()) return QString();
    int year = 0, month = 0, day = 0;
    // The date part of a day serial is its whole days (towards zero).
    DecodeDay(qint64(std::trunc(GregorianDate.Value())), year, month, day);
    // The years follow each other in the table: the year's place is found
    // by its distance from the first, with a search for tables that skip.
    const TYearMonths* found = nullptr;
    const qint64 guess = qint64(year) - FChineseLunarDates.front().Year;
    if (guess >= 0 && guess < qint64(FChineseLunarDates.size()) && FChineseLunarDates[size_t(guess)].Year == year)
        found = &FChineseLunarDates[size_t(guess)];
    else
        for (const TYearMonths& entry : FChineseLunarDates)
            if (entry.Year == year) {
                found = &entry;
                break;
            }
    if (!found) return QString();
    const std::vector<TMonthCaptions>& months = found->Months;
    const TMonthCaptions* captions = nullptr;
    // A year that starts in January has month m at place m - 1; the search serves a year that
    // starts later or skips months.
    if (month >= 1 && size_t(month) <= months.size() && months[size_t(month - 1)].Month == month)
        captions = &months[size_t(month - 1)];
    else
        for (const TMonthCaptions& entry : months)
            if (entry.Month == month) {
                captions = &entry;
                break;
            }
    // Count also guards a month the table breaks off in: its remaining days have no text.
    if (!captions || day < 1 || day > captions->Count) return QString();
    return CaptionOfCode(FCodes[size_t(captions->First + day - 1)]);
}

// Overwrites the text even when the date has none, and does not check the setting.
void TChineseLunarDates::OnGetChineseLunarDate(QObject*, TDateTime GregorianDate, QString& AlternativeDateText) {
    AlternativeDateText = Lookup(GregorianDate);
}

// The reference holds only until FreeChineseLunarDates; fetch it again rather than keeping it.
TChineseLunarDates& ChineseLunarDates() {
    std::unique_ptr<TChineseLunarDates>& shared = LunarShared();
    if (!shared) shared = std::make_unique<TChineseLunarDates>();
    return *shared;
}

// Never creates the object, so the result may be null.
TChineseLunarDates* SharedChineseLunarDates() {
    return LunarShared().get();
}

void FreeChineseLunarDates() {
    LunarShared().reset();
}

QString GetAlternativeDateText(TDateTime GregorianDate) {
    // Any setting but 1 drops the loaded table, so switching back reads it again on the next
    // lookup.
    if (Settings::Tasks::AlternativeCalendar.Get() != 1) {
        FreeChineseLunarDates();
        return QString();
    }
    return ChineseLunarDates().Lookup(GregorianDate);
}
