/*
 * Reads forecast JSON into one list of time slots and searches that list by local time.
 * ParseWeatherFileText picks a reader by the text's prefix; each reader empties the list, adds one
 * slot per entry and fills it through helpers that turn unusable members into empty values or
 * markers. The queries build windows from whole days and fractions, where 0.25 is six hours, and
 * walk them with ForRange. They share the cached answer of Sorted, which decides between binary
 * search and a scan of the whole list. ParseUS also fills a second TWeatherData to borrow icons
 * from it.
 */
#include "modules/calendar/weather/WeatherData.h"

#include "core/utils/DateTextFunctions.h"
#include "modules/calendarviews/WeatherSymbols.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// Anything that is no object becomes an empty one, so nested lookups run through null or missing
// members without a check at each level.
QJsonObject WeatherObject(const QJsonValue& Value) {
    return Value.isObject() ? Value.toObject() : QJsonObject();
}

// Once a key is missing, every later step looks into an empty object, so the result is empty too.
// {"instant", "details"} on data without "instant" gives an empty object.
QJsonObject WeatherPath(const QJsonObject& Root, std::initializer_list<const char*> Keys) {
    QJsonObject o = Root;
    for (const char* key : Keys)
        o = WeatherObject(o.value(QLatin1String(key)));
    return o;
}

// A number member into Field, only when it is a number.
void WeatherNumber(const QJsonObject& O, const char* Key, double& Field) {
    const QJsonValue v = O.value(QLatin1String(Key));
    if (v.isDouble()) Field = v.toDouble();
}

// A number member, or Missing when it is absent, null or of another type.
double WeatherNumberOr(const QJsonObject& O, const char* Key, double Missing) {
    const QJsonValue v = O.value(QLatin1String(Key));
    return v.isDouble() ? v.toDouble() : Missing;
}

QString WeatherText(const QJsonObject& O, const char* Key) {
    const QJsonValue v = O.value(QLatin1String(Key));
    return v.isString() ? v.toString() : QString();
}

// An ISO 8601 time (UTC or with an offset) in local time; 0 when unreadable.
TDateTime WeatherTime(const QJsonValue& Value) {
    if (!Value.isString()) return 0;
    // The parser may throw; catching here keeps one bad time from ending the whole read. The slot
    // then stays in the list with time 0, which can put the list out of order and is one case the
    // scans behind Sorted cater for.
    try {
        return ParseISO8601DateTime(Value.toString(), false);
    } catch (...) {
        return 0;
    }
}

// A text that fails to parse gives a null document, whose object() is empty, so callers may go on
// without asking for the error.
QJsonDocument WeatherDocument(const QString& Text) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return {};
    return doc;
}

// The match is exact and case-sensitive. An unknown name gives an empty text, which DEGetIcon
// passes over in favour of a later slot.
QString WeatherDEIcon(const QString& Icon) {
    static const std::pair<const char*, const char*> map[] = {
        {"clear-day", "clearsky_day"},
        {"clear-night", "clearsky_night"},
        {"partly-cloudy-day", "partlycloudy_day"},
        {"partly-cloudy-night", "partlycloudy_night"},
        {"cloudy", "cloudy"},
        {"fog", "fog"},
        {"wind", "fog"},
        {"rain", "rain"},
        {"sleet", "sleet"},
        {"snow", "snow"},
        {"hail", "heavysleet"},
        {"thunderstorm", "rainandthunder"},
    };
    for (const auto& [from, to] : map)
        if (Icon == QLatin1String(from)) return QString::fromLatin1(to);
    return {};
}

// DEGetIcon switches on these same numbers, so the two must change together. An unknown or empty
// word gives -1.
int WeatherConditionIndex(const QString& Condition) {
    static const std::pair<const char*, int> map[] = {{"dry", 41},  {"fog", 3},   {"rain", 29},        {"sleet", 33},
                                                      {"snow", 37}, {"hail", 42}, {"thunderstorm", 30}};
    for (const auto& [word, index] : map)
        if (Condition == QLatin1String(word)) return index;
    return -1;
}

// Midnight of the day ADate falls in, so callers may pass any time of that day: 45000.7 gives
// 45000, and adding 0.5 to it means noon.
double WeatherDay(TDateTime ADate) {
    return std::floor(ADate.Value());
}

} // namespace

int TWeatherTimeData::Next6HoursDescrIndex() const {
    if (FNext6HoursIcon.isEmpty()) return -1;
    // Only the part before the first "_" counts: "partlycloudy_night" is looked up as
    // "partlycloudy". A symbol without "_" is looked up whole, and one not in the list gives -1.
    const qsizetype bar = FNext6HoursIcon.indexOf(u'_');
    const QString base = (bar < 0 ? FNext6HoursIcon : FNext6HoursIcon.left(bar)).toLower();
    return int(WeatherBaseCodes().indexOf(base));
}

TWeatherTimeData* TWeatherData::Add() {
    // The list owns the slot and holds it by pointer, so the returned address survives later Adds
    // and ends with Clear or the list itself.
    FItems.push_back(std::make_unique<TWeatherTimeData>());
    FSorted = -1;
    return FItems.back().get();
}

void TWeatherData::Clear() {
    FItems.clear();
    FSorted = -1;
}

// The order is checked once and remembered until Add or Clear. A slot's FDateTime must therefore
// be set before the first query after its Add; a later change would go unnoticed. Equal times
// count as sorted.
bool TWeatherData::Sorted() const {
    if (FSorted < 0) {
        FSorted = std::is_sorted(FItems.begin(), FItems.end(),
                                 [](const auto& a, const auto& b) { return a->FDateTime.Value() < b->FDateTime.Value(); })
                      ? 1
                      : 0;
    }
    return FSorted == 1;
}

int TWeatherData::FirstSlotFrom(TDateTime ATime) const {
    // Binary search needs ascending times. In a list out of order the first match in list order is
    // the answer, not the earliest time.
    if (!Sorted()) {
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->FDateTime.Value() >= ATime.Value()) return i;
        return Count();
    }
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), ATime.Value(),
                                     [](const auto& slot, double t) { return slot->FDateTime.Value() < t; });
    return int(it - FItems.begin());
}

// Visit returns true to go on and false to stop. The range leaves out To, so windows that meet,
// such as 06:00 to 18:00 and 18:00 to 06:00, never share a slot.
template <typename F> void TWeatherData::ForRange(double From, double To, F&& Visit) const {
    if (!Sorted()) {
        for (const auto& slot : FItems)
            if (slot->FDateTime.Value() >= From && slot->FDateTime.Value() < To)
                if (!Visit(*slot)) return;
        return;
    }
    for (int i = FirstSlotFrom(From); i < Count(); ++i) {
        const TWeatherTimeData& slot = *FItems[size_t(i)];
        if (slot.FDateTime.Value() >= To) return;
        if (!Visit(slot)) return;
    }
}

TWeatherTimeData* TWeatherData::GetTimeData(TDateTime ATime) const {
    const int n = Count();
    // A slot lasts until the next one starts, so the last slot has no known end and is never
    // returned. With slots at 10:00, 11:00 and 12:00, 11:30 gives the 11:00 slot, while 12:00 and
    // 09:00 give null.
    if (n < 2) return nullptr;
    const double t = ATime.Value();
    if (!Sorted()) {
        for (int i = 0; i + 1 < n; ++i)
            if (FItems[size_t(i)]->FDateTime.Value() <= t && t < FItems[size_t(i + 1)]->FDateTime.Value())
                return FItems[size_t(i)].get();
        return nullptr;
    }
    // Finds the first slot starting after t; the one before it covers t. Among slots with the same
    // time this picks the last, the only one of them that has a length.
    const auto it = std::upper_bound(FItems.begin(), FItems.end(), t,
                                     [](double v, const auto& slot) { return v < slot->FDateTime.Value(); });
    const int i = int(it - FItems.begin()) - 1;
    if (i < 0 || i + 1 >= n) return nullptr;
    return FItems[size_t(i)].get();
}

double TWeatherData::GetTimeTemperature(TDateTime ADateTime) const {
    const TWeatherTimeData* slot = GetTimeData(ADateTime);
    return slot ? slot->FAirTemperature : 999;
}

double TWeatherData::GetPrecipitation(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    double sum = 0;
    // The day runs from 06:00 to 06:00 of the next day. Unknown amounts (-1) must be left out or
    // they would lower the sum: 0.2, -1 and 0.5 give 0.7. A day without slots gives 0, the same as
    // a dry one.
    ForRange(d + 0.25, d + 1.25, [&sum](const TWeatherTimeData& s) {
        if (s.FNext1HourPrecAmmount != -1) sum += s.FNext1HourPrecAmmount;
        return true;
    });
    return sum;
}

TWeatherTimeData* TWeatherData::DEGetDayData(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    const TWeatherTimeData* found = nullptr;
    // Takes the first slot from noon until midnight; null when there is none.
    ForRange(d + 0.5, d + 1, [&found](const TWeatherTimeData& s) {
        found = &s;
        return false;
    });
    // ForRange hands out const references, but the slots themselves are not const, so removing it
    // here is valid.
    return const_cast<TWeatherTimeData*>(found);
}

int TWeatherData::DescrIndexIn(double From, double To) const {
    int index = -1;
    ForRange(From, To, [&index](const TWeatherTimeData& s) {
        // The first slot with a condition decides, even when its word is unknown and gives -1;
        // only empty conditions are passed over.
        if (s.FCondition.isEmpty()) return true;
        index = WeatherConditionIndex(s.FCondition);
        return false;
    });
    return index;
}

int TWeatherData::DEGetDayDescrIndex(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    return DescrIndexIn(d + 0.5, d + 1);
}

int TWeatherData::DEGetNightDescrIndex(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    // The night belongs to the day before it: the window is 00:00 to 06:00 of the following date.
    return DescrIndexIn(d + 1, d + 1.25);
}

double TWeatherData::DEGetDayTemperature(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    double best = 999;
    ForRange(d + 0.25, d + 0.75, [&best](const TWeatherTimeData& s) {
        // Highest known value from 06:00 to 18:00. As 999 also means "nothing yet", the first
        // known value has to replace it explicitly, since no real temperature is greater: 12, 999
        // and 17 give 17.
        if (s.FAirTemperature != 999 && (best == 999 || s.FAirTemperature > best)) best = s.FAirTemperature;
        return true;
    });
    return best;
}

double TWeatherData::DEGetNightTemperature(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    double best = 999;
    // Lowest known value from 18:00 to 06:00 of the next day; 999 when none is known.
    ForRange(d + 0.75, d + 1.25, [&best](const TWeatherTimeData& s) {
        if (s.FAirTemperature != 999 && (best == 999 || s.FAirTemperature < best)) best = s.FAirTemperature;
        return true;
    });
    return best;
}

double TWeatherData::DEGetRelativeHumidity(TDateTime ADate) const {
    const double d = WeatherDay(ADate);
    double value = -1;
    // The first known value of the calendar day, not an average; -1 when there is none.
    ForRange(d, d + 1, [&value](const TWeatherTimeData& s) {
        if (s.FRelativeHumidity == -1) return true;
        value = s.FRelativeHumidity;
        return false;
    });
    return value;
}

QString TWeatherData::DEGetIcon(TDateTime ADate) const {
    switch (DEGetDayDescrIndex(ADate)) {
    case 3: return QStringLiteral("fog");
    case 29: return QStringLiteral("rain");
    case 30: return QStringLiteral("rainandthunder");
    case 33: return QStringLiteral("sleet");
    case 37: return QStringLiteral("snow");
    case 42: return QStringLiteral("heavysleet");
    // "dry" (41) and no condition (-1) say nothing about clouds, so the hourly icons from 12:00 to
    // 18:00 decide instead; empty when none of them is set.
    default: break;
    }
    const double d = WeatherDay(ADate);
    QString icon;
    ForRange(d + 0.5, d + 0.75, [&icon](const TWeatherTimeData& s) {
        if (s.FNext1HourIcon.isEmpty()) return true;
        icon = s.FNext1HourIcon;
        return false;
    });
    return icon;
}

void TWeatherData::Parse(const QString& JSonText) {
    Clear();
    const QJsonObject properties = WeatherObject(WeatherDocument(JSonText).object().value(QLatin1String("properties")));
    if (properties.isEmpty()) return;
    FUpdatedAt = WeatherTime(WeatherPath(properties, {"meta"}).value(QLatin1String("updated_at")));
    const QJsonValue series = properties.value(QLatin1String("timeseries"));
    if (!series.isArray()) return;
    const QJsonArray list = series.toArray();
    FItems.reserve(size_t(list.size()));
    for (const QJsonValue& entry : list) {
        const QJsonObject o = WeatherObject(entry);
        // Each entry becomes a slot, even one that is no object, so slots and entries keep the
        // same count and order.
        TWeatherTimeData& s = *Add();
        s.FDateTime = WeatherTime(o.value(QLatin1String("time")));
        const QJsonObject data = WeatherObject(o.value(QLatin1String("data")));
        const QJsonObject instant = WeatherPath(data, {"instant", "details"});
        WeatherNumber(instant, "air_pressure_at_sea_level", s.FAirPressure);
        WeatherNumber(instant, "air_temperature", s.FAirTemperature);
        WeatherNumber(instant, "cloud_area_fraction", s.FCloudAreaFraction);
        WeatherNumber(instant, "relative_humidity", s.FRelativeHumidity);
        WeatherNumber(instant, "wind_from_direction", s.FWindFromDirection);
        WeatherNumber(instant, "wind_speed", s.FWindSpeed);
        const QJsonObject next12 = WeatherObject(data.value(QLatin1String("next_12_hours")));
        if (next12.contains(QLatin1String("summary")))
            s.FNext12HoursIcon = WeatherText(WeatherObject(next12.value(QLatin1String("summary"))), "symbol_code");
        const QJsonObject next1 = WeatherObject(data.value(QLatin1String("next_1_hours")));
        s.FNext1HourIcon = WeatherText(WeatherObject(next1.value(QLatin1String("summary"))), "symbol_code");
        WeatherNumber(WeatherObject(next1.value(QLatin1String("details"))), "precipitation_amount",
                      s.FNext1HourPrecAmmount);
        const QJsonObject next6 = WeatherObject(data.value(QLatin1String("next_6_hours")));
        s.FNext6HoursIcon = WeatherText(WeatherObject(next6.value(QLatin1String("summary"))), "symbol_code");
        const QJsonObject details6 = WeatherObject(next6.value(QLatin1String("details")));
        WeatherNumber(details6, "precipitation_amount", s.FNext6HoursPrecAmmount);
        WeatherNumber(details6, "air_temperature_min", s.FNext6HoursMinAirTemperature);
        WeatherNumber(details6, "air_temperature_max", s.FNext6HoursMaxAirTemperature);
        WeatherNumber(details6, "probability_of_precipitation", s.FNext6HoursPrecProb);
    }
}

void TWeatherData::ParseDE(const QString& JSonText) {
    Clear();
    const QJsonDocument doc = WeatherDocument(JSonText);
    // Leaves before the time is stamped, so an unreadable text does not count as an update.
    if (doc.isNull()) return;
    FUpdatedAt = TDateTime::Now();
    const QJsonValue weather = doc.object().value(QLatin1String("weather"));
    if (!weather.isArray()) return;
    for (const QJsonValue& entry : weather.toArray()) {
        const QJsonObject o = WeatherObject(entry);
        TWeatherTimeData& s = *Add();
        FIsDEData = true;
        s.FDateTime = WeatherTime(o.value(QLatin1String("timestamp")));
        s.FNext1HourPrecAmmount = WeatherNumberOr(o, "precipitation", -1);
        s.FAirPressure = WeatherNumberOr(o, "pressure_msl", -1);
        s.FSunshine = WeatherNumberOr(o, "sunshine", -1);
        s.FAirTemperature = WeatherNumberOr(o, "temperature", 999);
        const double direction = WeatherNumberOr(o, "wind_direction", -1);
        s.FWindFromDirection = direction == -1 ? -1 : std::trunc(direction);
        s.FWindSpeed = WeatherNumberOr(o, "wind_speed", -1);
        const double cloud = WeatherNumberOr(o, "cloud_cover", -1);
        // The marker is tested before the division, which would turn -1 into -0.01 and hide it
        // from later comparisons. A cover of 75 becomes 0.75; humidity below works alike.
        s.FCloudAreaFraction = cloud == -1 ? -1 : std::trunc(cloud) / 100;
        s.FDewPoint = WeatherNumberOr(o, "dew_point", 999);
        const double humidity = WeatherNumberOr(o, "relative_humidity", -1);
        s.FRelativeHumidity = humidity == -1 ? -1 : std::trunc(humidity) / 100;
        const double visibility = WeatherNumberOr(o, "visibility", -1);
        // Converting a double outside the range of qint32 is undefined in C++, so huge or
        // non-finite values become -1 first; 2e9 lies just under the type's limit of 2147483647.
        s.FVisibility = visibility == -1 || !std::isfinite(visibility) || std::fabs(visibility) > 2e9
                            ? -1
                            : qint32(visibility);
        s.FWindGust = WeatherNumberOr(o, "wind_gust_speed", -1);
        s.FCondition = WeatherText(o, "condition");
        s.FNext1HourIcon = WeatherDEIcon(WeatherText(o, "icon"));
    }
}

// Reads the periods and completes their icons. Periods that already have an iconId cost no fetch,
// so feeding the rewritten document back in leaves Fetch uncalled.
void TWeatherData::ParseUS(const QString& JSonText, const TNorwayFetch& Fetch, QString* RewrittenText) {
    Clear();
    if (RewrittenText) RewrittenText->clear();
    QJsonObject root = WeatherDocument(JSonText).object();
    QJsonObject properties = WeatherObject(root.value(QLatin1String("properties")));
    if (properties.isEmpty()) return;
    FUpdatedAt = WeatherTime(properties.value(QLatin1String("updated")));
    const QJsonValue periodsValue = properties.value(QLatin1String("periods"));
    if (!periodsValue.isArray()) return;
    QJsonArray periods = periodsValue.toArray();
    std::unique_ptr<TWeatherData> norway;
    bool fetched = false;
    for (qsizetype i = 0; i < periods.size(); ++i) {
        QJsonObject o = WeatherObject(periods.at(i));
        TWeatherTimeData& s = *Add();
        FIsUSData = true;
        s.FName = WeatherText(o, "name");
        s.FDateTime = WeatherTime(o.value(QLatin1String("startTime")));
        s.FEndDateTime = WeatherTime(o.value(QLatin1String("endTime")));
        s.FIsDayTime = o.value(QLatin1String("isDaytime")).toBool(false);
        const QJsonValue temperature = o.value(QLatin1String("temperature"));
        if (temperature.isDouble()) {
            // A period has a single temperature, so it also serves as the maximum and minimum;
            // decimals are cut off, 71.9 to 71.
            s.FAirTemperature = std::trunc(temperature.toDouble());
            s.FNext6HoursMaxAirTemperature = s.FAirTemperature;
            s.FNext6HoursMinAirTemperature = s.FAirTemperature;
        } else {
            s.FAirTemperature = s.FNext6HoursMaxAirTemperature = s.FNext6HoursMinAirTemperature = 999;
        }
        s.FTemperatureUnit = WeatherText(o, "temperatureUnit");
        const QString trend = WeatherText(o, "temperatureTrend");
        s.FTemperatureTrend = trend == QLatin1String("rising")    ? ttRising
                              : trend == QLatin1String("falling") ? ttFalling
                                                                  : ttNone;
        s.FWindSpeedText = WeatherText(o, "windSpeed");
        s.FWindFromDirectionText = WeatherText(o, "windDirection");
        s.FShortForecast = WeatherText(o, "shortForecast");
        s.FDetailedForecast = WeatherText(o, "detailedForecast");
        if (o.contains(QLatin1String("iconId"))) {
            s.FNext6HoursIcon = WeatherText(o, "iconId");
            continue;
        }
        if (!fetched) {
            // Set before the call, so an empty or unreadable forecast is not asked for again with
            // each further period. The object is made even without a Fetch; its empty list then
            // answers null below and the default icon is used.
            fetched = true;
            norway = std::make_unique<TWeatherData>();
            if (Fetch) norway->Parse(Fetch());
        }
        QString icon;
        // First choice is the six-hour symbol of the slot covering the period's start, then the
        // one-hour symbol six hours later: for a start at 18:00, that of the slot covering
        // midnight. The lookup works because both readers store local time.
        if (const TWeatherTimeData* a = norway->GetTimeData(s.FDateTime); a && !a->FNext6HoursIcon.isEmpty())
            icon = a->FNext6HoursIcon;
        else if (const TWeatherTimeData* b = norway->GetTimeData(s.FDateTime.Value() + 0.25);
                 b && !b->FNext1HourIcon.isEmpty())
            icon = b->FNext1HourIcon;
        else
            icon = QStringLiteral("fair_day");
        s.FNext6HoursIcon = icon;
        o.insert(QStringLiteral("iconId"), icon);
        // Qt's JSON types are values, so o is a copy and the change must be put back into the
        // array, and after the loop into properties and root, to reach the written text.
        periods.replace(i, o);
    }
    // The result carries no "US" prefix; whoever stores it for ParseWeatherFileText has to put
    // that in front, or it would go to Parse.
    if (fetched && RewrittenText) {
        properties.insert(QStringLiteral("periods"), periods);
        root.insert(QStringLiteral("properties"), properties);
        *RewrittenText = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }
}

void ParseWeatherFileText(TWeatherData& Data, const QString& Text, const TWeatherData::TNorwayFetch& Fetch,
                          QString* RewrittenText) {
    // Cleared here as well because only ParseUS touches it; on the other two routes the caller
    // would otherwise see old text.
    if (RewrittenText) RewrittenText->clear();
    // The two prefix letters are cut off before parsing, since they are not JSON: "DE{...}" passes
    // "{...}" on. The check is case-sensitive, and a plain JSON object begins with "{", so it
    // cannot be mistaken for a prefix.
    if (Text.startsWith(QLatin1String("US"))) Data.ParseUS(Text.mid(2), Fetch, RewrittenText);
    else if (Text.startsWith(QLatin1String("DE"))) Data.ParseDE(Text.mid(2));
    else Data.Parse(Text);
}
