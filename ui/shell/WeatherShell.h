#pragma once
// What the main window asks of the calendar's weather: the forecast loaded
// again for the chosen location, the place name of a position looked up.
// Implemented by modules/calendar/weather/WeatherView.cpp, registered by
// InstallWeatherServices. Without one the weather is neither refreshed nor
// named.
class QString;

class IWeatherShell {
public:
    virtual ~IWeatherShell() = default;
    // The calendar module (or the Today view's event pane when shown) loads
    // the weather of the chosen location.
    virtual void RefreshWeather() = 0;
    // The place name of a position in a language, looked up on a thread; its
    // answer comes back through the window's PlaceNameResult.
    virtual void StartPlaceNameLookup(double Latitude, double Longitude, const QString& Language) = 0;
};
