#include "modules/calendar/ChineseLunarDates.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsCalendar.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <memory>
#include <zlib.h>

namespace {

// Two digits at Text[At], At+1; an invalid digit makes the number 0, as an
// invalid field of the table counts as none.
int LunarTwoDigits(const char* Text, qsizetype Length, qsizetype At) {
    if (At + 1 >= Length) return 0;
    const char a = Text[At], b = Text[At + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

int LunarYear(const char* Text, qsizetype Length) {
    if (Length < 4) return -1;
    int year = 0;
    for (int i = 0; i < 4; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return -1;
        year = year * 10 + (Text[i] - '0');
    }
    return year;
}

const QString& LunarDigit(int Digit) {
    static const std::array<QString, 10> digits = {
        QString(),          QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),
        QStringLiteral("八"), QStringLiteral("九")};
    return digits[size_t(Digit)];
}

// The captions of every valid month and day, made once so that the index
// shares them instead of building one text per day.
struct TLunarCaptionTable {
    std::array<QString, 31> Days;
    std::array<QString, 63> MonthStarts;
    TLunarCaptionTable() {
        for (int d = 2; d <= 30; ++d) Days[size_t(d)] = TChineseLunarDates::Caption(1, d);
        for (int m = 1; m <= 62; ++m) MonthStarts[size_t(m)] = TChineseLunarDates::Caption(m, 1);
    }
    QString Of(int Month, int Day) const {
        if (Day == 1 && Month <= 62) return MonthStarts[size_t(Month)];
        if (Day >= 2 && Day <= 30) return Days[size_t(Day)];
        return TChineseLunarDates::Caption(Month, Day);
    }
};

const TLunarCaptionTable& LunarCaptions() {
    static const TLunarCaptionTable table;
    return table;
}

std::unique_ptr<TChineseLunarDates>& LunarShared() {
    static std::unique_ptr<TChineseLunarDates> shared;
    return shared;
}

} // namespace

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
        if (used == text.size()) text.resize(text.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(text.data() + used);
        z.avail_out = uInt(text.size() - used);
        rc = inflate(&z, Z_NO_FLUSH);
        used = text.size() - qsizetype(z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in > 0) rc = Z_OK;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EVexaError(QStringLiteral("The resource GregCLC is damaged"));
    text.truncate(used);
    return text;
}

void TChineseLunarDates::LoadFromText(const QByteArray& Text) {
    FChineseLunarDates.clear();
    const TLunarCaptionTable& captions = LunarCaptions();
    const char* data = Text.constData();
    const qsizetype size = Text.size();
    int lastYear = -2;
    int lastMonth = -1;
    for (qsizetype at = 0; at < size;) {
        qsizetype end = at;
        while (end < size && data[end] != '\n') ++end;
        qsizetype length = end - at;
        if (length > 0 && data[at + length - 1] == '\r') --length;
        const char* line = data + at;
        at = end + 1;
        if (length == 0 && at >= size) break;
        const int year = LunarYear(line, length);
        const int month = LunarTwoDigits(line, length, 5);
        const qsizetype equals = std::find(line, line + length, '=') - line;
        const int lunarMonth = equals < length ? LunarTwoDigits(line, length, equals + 1) : 0;
        const int lunarDay = equals < length ? LunarTwoDigits(line, length, equals + 4) : 0;
        // A malformed line ends the index: later dates have no lunar text.
        if (lunarMonth == 0 || lunarDay == 0) break;
        if (year != lastYear || FChineseLunarDates.empty()) {
            FChineseLunarDates.push_back({year, {}});
            lastYear = year;
            lastMonth = -1;
        }
        std::vector<TMonthCaptions>& months = FChineseLunarDates.back().Months;
        if (month != lastMonth || months.empty()) {
            months.push_back({month, {}});
            months.back().Captions.reserve(31);
            lastMonth = month;
        }
        months.back().Captions.append(captions.Of(lunarMonth, lunarDay));
    }
}

int TChineseLunarDates::DayCount() const {
    int count = 0;
    for (const TYearMonths& year : FChineseLunarDates)
        for (const TMonthCaptions& month : year.Months) count += int(month.Captions.size());
    return count;
}

void TChineseLunarDates::Load() {
    LoadFromText(ReadTable());
}

QString TChineseLunarDates::Lookup(TDateTime GregorianDate) {
    if (FChineseLunarDates.empty()) Load();
    int year = 0, month = 0, day = 0;
    GregorianDate.DecodeDate(year, month, day);
    // The years are in table order (ascending): a binary search, with a
    // linear fall-back should a hand-made table not be sorted.
    auto found = std::lower_bound(FChineseLunarDates.begin(), FChineseLunarDates.end(), year,
                                  [](const TYearMonths& Entry, int Year) { return Entry.Year < Year; });
    if (found == FChineseLunarDates.end() || found->Year != year)
        found = std::find_if(FChineseLunarDates.begin(), FChineseLunarDates.end(),
                             [year](const TYearMonths& Entry) { return Entry.Year == year; });
    if (found == FChineseLunarDates.end()) return QString();
    for (const TMonthCaptions& entry : found->Months) {
        if (entry.Month != month) continue;
        return day >= 1 && day <= entry.Captions.size() ? entry.Captions.at(day - 1) : QString();
    }
    return QString();
}

void TChineseLunarDates::OnGetChineseLunarDate(QObject*, TDateTime GregorianDate, QString& AlternativeDateText) {
    AlternativeDateText = Lookup(GregorianDate);
}

TChineseLunarDates& ChineseLunarDates() {
    std::unique_ptr<TChineseLunarDates>& shared = LunarShared();
    if (!shared) shared = std::make_unique<TChineseLunarDates>();
    return *shared;
}

TChineseLunarDates* SharedChineseLunarDates() {
    return LunarShared().get();
}

void FreeChineseLunarDates() {
    LunarShared().reset();
}

QString GetAlternativeDateText(TDateTime GregorianDate) {
    if (Settings::Tasks::AlternativeCalendar.Get() != 1) {
        FreeChineseLunarDates();
        return QString();
    }
    return ChineseLunarDates().Lookup(GregorianDate);
}
