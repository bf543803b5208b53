#pragma once
// A weather forecast: TWeatherData owns the time slots (TWeatherTimeData)
// read from the answer of one of the three weather services, in the order
// of the answer, and answers the views' questions about a day or a moment.
// Markers: 999 an unknown temperature, -1 an unknown value of the German
// per-hour fields.

#include "core/utils/DateTime.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum TTemperatureTrend { ttNone, ttRising, ttFalling };

class TWeatherTimeData {
public:
    TDateTime FDateTime = 0;
    QString FNext1HourIcon;
    QString FNext12HoursIcon;
    QString FNext6HoursIcon;
    double FNext1HourPrecAmmount = 0;
    double FNext6HoursPrecAmmount = 0;
    double FRelativeHumidity = 0;
    double FWindSpeed = 0;
    double FCloudAreaFraction = 0;
    double FAirPressure = 0;
    double FWindFromDirection = 0;
    double FAirTemperature = 0;
    double FNext6HoursMaxAirTemperature = 0;
    double FNext6HoursMinAirTemperature = 0;
    double FNext6HoursPrecProb = 0;
    double FWindGust = 0;
    TDateTime FEndDateTime = 0;
    QString FName;
    bool FIsDayTime = false;
    TTemperatureTrend FTemperatureTrend = ttNone;
    QString FTemperatureUnit;
    QString FWindSpeedText;
    QString FWindFromDirectionText;
    QString FShortForecast;
    QString FDetailedForecast;
    double FSunshine = 0;
    double FDewPoint = 0;
    qint32 FVisibility = 0;
    QString FCondition;

    // The index in WeatherBaseCodes of the next-six-hours symbol's base; -1 none.
    int Next6HoursDescrIndex() const;
};

class TWeatherData {
public:
    // Fetches the Norwegian forecast text for ParseUS's icons (empty: none).
    using TNorwayFetch = std::function<QString()>;

    TDateTime FUpdatedAt = 0;
    bool FIsUSData = false;
    bool FIsDEData = false;

    int Count() const { return int(FItems.size()); }
    TWeatherTimeData* Items(int Index) const { return FItems[size_t(Index)].get(); }
    TWeatherTimeData* Add();
    void Clear();

    // Each clears the list first; a text that is no JSON document, or lacks
    // the members, gives fewer slots or fields, never an exception.
    void Parse(const QString& JSonText);
    void ParseDE(const QString& JSonText);
    // Periods without an iconId get one from the Norwegian forecast that
    // Fetch returns (asked at most once); then RewrittenText holds the
    // document with the iconIds added, else it is left empty.
    void ParseUS(const QString& JSonText, const TNorwayFetch& Fetch = {}, QString* RewrittenText = nullptr);

    TWeatherTimeData* GetTimeData(TDateTime ATime) const;
    double GetTimeTemperature(TDateTime ADateTime) const;
    double GetPrecipitation(TDateTime ADate) const;
    TWeatherTimeData* DEGetDayData(TDateTime ADate) const;
    int DEGetDayDescrIndex(TDateTime ADate) const;
    int DEGetNightDescrIndex(TDateTime ADate) const;
    double DEGetDayTemperature(TDateTime ADate) const;
    double DEGetNightTemperature(TDateTime ADate) const;
    double DEGetRelativeHumidity(TDateTime ADate) const;
    QString DEGetIcon(TDateTime ADate) const;

    // The first slot at or after ATime (Count() when none); the views step
    // from slot start to slot start with it instead of probing the clock.
    int FirstSlotFrom(TDateTime ATime) const;

private:
    // The slots from the first with FDateTime >= From up to, not
    // including, the first with FDateTime >= To (ascending lists; a list out
    // of order is searched whole).
    template <typename F> void ForRange(double From, double To, F&& Visit) const;
    int DescrIndexIn(double From, double To) const;
    bool Sorted() const;

    std::vector<std::unique_ptr<TWeatherTimeData>> FItems;
    mutable int FSorted = -1; // -1 not known yet
};

// "Weather.dat" read as text: "US" or "DE" prefixed answers go to their
// reader, anything else to Parse. An empty text gives no slots.
void ParseWeatherFileText(TWeatherData& Data, const QString& Text, const TWeatherData::TNorwayFetch& Fetch = {},
                          QString* RewrittenText = nullptr);
